# The Smash shatter's own images (the crack rays and the glints on the falling shards), built by
# texturetool from media/screen_fx/.
foreach(image sms_ray sms_light)
  add_custom_command(OUTPUT ${THV_SAMPLE_MEDIA_DIR}/${image}.bmp
    COMMAND texturetool bmp ${CMAKE_CURRENT_SOURCE_DIR}/screen_fx/${image}.txt ${THV_SAMPLE_MEDIA_DIR}/${image}.bmp
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/screen_fx/${image}.txt texturetool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${THV_SAMPLE_MEDIA_DIR}/${image}.bmp)
endforeach()
# The ribbon of the weapon edge's afterimage, read from the root as "edgeAF.msh".
add_custom_command(OUTPUT ${THV_SAMPLE_MEDIA_DIR}/edgeAF.msh
  COMMAND modeltool model ${CMAKE_CURRENT_SOURCE_DIR}/screen_fx/edgeAF.msh.txt ${THV_SAMPLE_MEDIA_DIR}/edgeAF.msh
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/screen_fx/edgeAF.msh.txt modeltool VERBATIM)
list(APPEND THV_MEDIA_OUTPUTS ${THV_SAMPLE_MEDIA_DIR}/edgeAF.msh)
