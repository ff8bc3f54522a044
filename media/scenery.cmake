# Collision and scenery models of the sample media, built by modeltool from their readable sources.
#
# media/scenery/X.msh.txt is built into sample/scenery/X.msh
file(GLOB scenery_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scenery/*.msh.txt)
foreach(scenery_src ${scenery_sources})
  get_filename_component(scenery_name ${scenery_src} NAME)
  string(REGEX REPLACE "\\.txt$" "" scenery_out ${scenery_name})
  add_custom_command(OUTPUT ${THV_SAMPLE_MEDIA_DIR}/scenery/${scenery_out}
    COMMAND modeltool model ${scenery_src} ${THV_SAMPLE_MEDIA_DIR}/scenery/${scenery_out}
    DEPENDS ${scenery_src} modeltool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${THV_SAMPLE_MEDIA_DIR}/scenery/${scenery_out})
endforeach()
