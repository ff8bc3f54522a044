# Key-frame tables of the sample media, built by mtatool from their readable sources.
#
# media/keyframes/X.mta.txt  is built into sample/X.mta
file(GLOB keyframes_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/keyframes/*.mta.txt)
foreach(kf_src ${keyframes_sources})
  get_filename_component(kf_name ${kf_src} NAME)
  string(REGEX REPLACE "\\.txt$" "" kf_table ${kf_name})
  add_custom_command(OUTPUT ${THV_SAMPLE_MEDIA_DIR}/${kf_table}
    COMMAND mtatool build ${kf_src} ${THV_SAMPLE_MEDIA_DIR}/${kf_table}
    DEPENDS ${kf_src} mtatool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${THV_SAMPLE_MEDIA_DIR}/${kf_table})
endforeach()
