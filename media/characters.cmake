# Character pieces of the sample media, packed into sample/cr/hro.cr beside the archive's own
# files:
#
# media/characters/X.msh.txt   models, built by modeltool into X.msh (shadow00: the ground shadow)
# media/models/townsfolk.mta.txt  also built into townsfolk.mta, the walking townsfolk's behaviours
# media/characters/shadow00.txt, shadow00_a.txt
#                              the shadow's colour and alpha images, built by texturetool into
#                              shadow00.bmp and shadow00_a.bmp, and the description shadow00.tml
#                              over them
# io.cmake (included after this file) packs THV_ARCHIVE_EXTRA_hro into the hero archive.
set(chr_src ${CMAKE_CURRENT_SOURCE_DIR}/characters)
set(chr_work ${CMAKE_BINARY_DIR}/media-characters)
file(GLOB chr_models CONFIGURE_DEPENDS ${chr_src}/*.msh.txt)
foreach(src ${chr_models})
  get_filename_component(fname ${src} NAME)
  string(REGEX REPLACE "\\.txt$" "" out ${fname})
  add_custom_command(OUTPUT ${chr_work}/${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${chr_work}
    COMMAND modeltool model ${src} ${chr_work}/${out}
    DEPENDS ${src} modeltool VERBATIM)
  list(APPEND THV_ARCHIVE_EXTRA_hro ${chr_work}/${out})
endforeach()
foreach(stem shadow00 shadow00_a)
  add_custom_command(OUTPUT ${chr_work}/${stem}.bmp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${chr_work}
    COMMAND texturetool bmp ${chr_src}/${stem}.txt ${chr_work}/${stem}.bmp
    DEPENDS ${chr_src}/${stem}.txt texturetool VERBATIM)
  list(APPEND THV_ARCHIVE_EXTRA_hro ${chr_work}/${stem}.bmp)
endforeach()
add_custom_command(OUTPUT ${chr_work}/shadow00.tml
  COMMAND ${CMAKE_COMMAND} -E make_directory ${chr_work}
  COMMAND texturetool tml ${chr_work}/shadow00.tml --name $ --color shadow00.bmp --alpha shadow00_a.bmp
  DEPENDS texturetool VERBATIM)
list(APPEND THV_ARCHIVE_EXTRA_hro ${chr_work}/shadow00.tml)
# media/characters/X.mta.txt   behaviour files (the motion commands of a character's motions),
#                              built by mtatool into X.mta
file(GLOB chr_behaviours CONFIGURE_DEPENDS ${chr_src}/*.mta.txt)
foreach(src ${chr_behaviours})
  get_filename_component(fname ${src} NAME)
  string(REGEX REPLACE "\\.txt$" "" out ${fname})
  add_custom_command(OUTPUT ${chr_work}/${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${chr_work}
    COMMAND mtatool build ${src} ${chr_work}/${out}
    DEPENDS ${src} mtatool VERBATIM)
  list(APPEND THV_ARCHIVE_EXTRA_hro ${chr_work}/${out})
endforeach()
# The townsfolk's animation list (media/models/townsfolk.mta.txt, loose in sample/model for the
# model) is their behaviour file too: their walk carries its step, so it also goes into the archive.
add_custom_command(OUTPUT ${chr_work}/townsfolk.mta
  COMMAND ${CMAKE_COMMAND} -E make_directory ${chr_work}
  COMMAND mtatool build ${CMAKE_CURRENT_SOURCE_DIR}/models/townsfolk.mta.txt ${chr_work}/townsfolk.mta
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/models/townsfolk.mta.txt mtatool VERBATIM)
list(APPEND THV_ARCHIVE_EXTRA_hro ${chr_work}/townsfolk.mta)
