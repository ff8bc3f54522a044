# The global state file sample/save/system.sav, packed by savetool from its readable source
# media/save/system.svml (the pseudo-user "system": version, user info, play time, empty
# sections and a few global variables).
add_custom_command(OUTPUT ${THV_SAMPLE_MEDIA_DIR}/save/system.sav
  COMMAND ${CMAKE_COMMAND} -E make_directory ${THV_SAMPLE_MEDIA_DIR}/save
  COMMAND savetool pack ${CMAKE_CURRENT_SOURCE_DIR}/save/system.svml ${THV_SAMPLE_MEDIA_DIR}/save/system.sav
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/save/system.svml savetool VERBATIM)
list(APPEND THV_MEDIA_OUTPUTS ${THV_SAMPLE_MEDIA_DIR}/save/system.sav)
