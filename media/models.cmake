# Models and extension frames of the sample media, built by modeltool from their readable sources.
#
# media/models/X.msh.txt and X.tob.txt  are built into sample/model/X.msh and X.tob
# media/models/X.exf.txt                is built into sample/model/X.exf
# media/models/X.mta.txt                (animation lists) by mtatool into sample/model/X.mta
file(GLOB model_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/models/*.txt)
foreach(model_src ${model_sources})
  get_filename_component(model_name ${model_src} NAME)
  string(REGEX REPLACE "\\.txt$" "" model_out ${model_name})
  if(model_out MATCHES "\\.mta$")
    set(model_cmd mtatool build)
    set(model_tool mtatool)
  elseif(model_out MATCHES "\\.exf$")
    set(model_cmd modeltool exframes)
    set(model_tool modeltool)
  else()
    set(model_cmd modeltool model)
    set(model_tool modeltool)
  endif()
  add_custom_command(OUTPUT ${THV_SAMPLE_MEDIA_DIR}/model/${model_out}
    COMMAND ${model_cmd} ${model_src} ${THV_SAMPLE_MEDIA_DIR}/model/${model_out}
    DEPENDS ${model_src} ${model_tool} VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${THV_SAMPLE_MEDIA_DIR}/model/${model_out})
endforeach()
