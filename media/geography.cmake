# The sample yard's geography, packed into sample/cr/map.cr beside the map archive's own files.
#
# media/geography/X.msh.txt    models and collision layers, built by modeltool into X.msh
# media/geography/geo_X.txt    images, built by texturetool into geo_X.bmp
# geo_ground.tml, geo_door.tml texture descriptions over geo_ground.bmp and geo_door.bmp;
#                              door_old.dat is a byte copy of geo_door.tml
# media/geography/yard.tml,    the replacement lists of the town and of the meadows, as they are
#   field.tml
# io.cmake (included after this file) packs THV_ARCHIVE_EXTRA_map into the map archive.
set(geo_src ${CMAKE_CURRENT_SOURCE_DIR}/geography)
set(geo_work ${CMAKE_BINARY_DIR}/media-geo)
set(THV_ARCHIVE_EXTRA_map ${geo_src}/yard.tml ${geo_src}/field.tml)
file(GLOB geo_models CONFIGURE_DEPENDS ${geo_src}/*.msh.txt)
foreach(src ${geo_models})
  get_filename_component(fname ${src} NAME)
  string(REGEX REPLACE "\\.txt$" "" out ${fname})
  add_custom_command(OUTPUT ${geo_work}/${out}
    COMMAND modeltool model ${src} ${geo_work}/${out}
    DEPENDS ${src} modeltool VERBATIM)
  list(APPEND THV_ARCHIVE_EXTRA_map ${geo_work}/${out})
endforeach()
file(GLOB geo_images CONFIGURE_DEPENDS ${geo_src}/geo_*.txt)
foreach(src ${geo_images})
  get_filename_component(stem ${src} NAME_WE)
  add_custom_command(OUTPUT ${geo_work}/${stem}.bmp
    COMMAND texturetool bmp ${src} ${geo_work}/${stem}.bmp
    DEPENDS ${src} texturetool VERBATIM)
  list(APPEND THV_ARCHIVE_EXTRA_map ${geo_work}/${stem}.bmp)
endforeach()
foreach(stem geo_ground geo_door)
  add_custom_command(OUTPUT ${geo_work}/${stem}.tml
    COMMAND texturetool tml ${geo_work}/${stem}.tml --name $ --color ${stem}.bmp
    DEPENDS texturetool VERBATIM)
  list(APPEND THV_ARCHIVE_EXTRA_map ${geo_work}/${stem}.tml)
endforeach()
add_custom_command(OUTPUT ${geo_work}/door_old.dat
  COMMAND ${CMAKE_COMMAND} -E copy ${geo_work}/geo_door.tml ${geo_work}/door_old.dat
  DEPENDS ${geo_work}/geo_door.tml VERBATIM)
list(APPEND THV_ARCHIVE_EXTRA_map ${geo_work}/door_old.dat)
