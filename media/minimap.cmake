# Sample minimap images, built by texturetool from media/minimap/: the 17 minimap icons
# ("player" ... "weapon", X.txt with the alpha X_a.txt) as X.bmp, X_a.bmp and the description
# X.tml; Riverside's and the practice yard's minimap images and masks (mnmp_town, mnmp_practice,
# not described: the game builds its texture description itself); and the chip tiles of the meadow's path (tiles/_field_K_VV.txt,
# alpha masks only).
set(mm_dir ${CMAKE_CURRENT_SOURCE_DIR}/minimap)
set(mm_out ${THV_SAMPLE_MEDIA_DIR})
file(GLOB mm_srcs CONFIGURE_DEPENDS ${mm_dir}/*.txt ${mm_dir}/tiles/*.txt)
foreach(src ${mm_srcs})
  get_filename_component(stem ${src} NAME_WE)
  add_custom_command(OUTPUT ${mm_out}/${stem}.bmp
    COMMAND texturetool bmp ${src} ${mm_out}/${stem}.bmp
    DEPENDS ${src} texturetool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${mm_out}/${stem}.bmp)
  if(stem MATCHES "_a$" OR stem MATCHES "^mnmp_" OR stem MATCHES "^_")
    continue()
  endif()
  add_custom_command(OUTPUT ${mm_out}/${stem}.tml
    COMMAND texturetool tml ${mm_out}/${stem}.tml --name $ --color ${stem}.bmp --alpha ${stem}_a.bmp
    DEPENDS texturetool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${mm_out}/${stem}.tml)
endforeach()
