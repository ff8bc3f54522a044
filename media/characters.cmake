# Character pieces of the sample media, packed into sample/cr/hro.cr beside the archive's own
# files:
#
# media/characters/X.msh.txt   models, built by modeltool into X.msh (shadow00: the ground shadow)
# media/models/townsfolk.mta.txt  also built into townsfolk.mta, the walking townsfolk's behaviours
# media/characters/shadow00.txt, shadow00_a.txt
#                              the shadow's colour and alpha images, built by texturetool into
#                              shadow00.bmp and shadow00_a.bmp, and the description shadow00.tml
#                              over them; shadow00_cr.txt and shadow00_cb.txt the arena's red and
#                              blue shadows of its two sides (shadow00_cr.tml, shadow00_cb.tml over
#                              the same alpha)
# io.cmake (included after this file) packs THV_ARCHIVE_EXTRA_hro into the hero archive.
set(chr_src ${CMAKE_CURRENT_SOURCE_DIR}/characters)
set(chr_work ${CMAKE_BINARY_DIR}/media-characters)
file(GLOB chr_models CONFIGURE_DEPENDS ${chr_src}/*.msh.txt)
foreach(src ${chr_models})
  get_filename_component(fname ${src} NAME)
  string(REGEX REPLACE "\\.txt$" "" out ${fname})
  add_custom_command(OUTPUT ${chr_work}/${out}
    COMMAND modeltool model ${src} ${chr_work}/${out}
    DEPENDS ${src} modeltool VERBATIM)
  list(APPEND THV_ARCHIVE_EXTRA_hro ${chr_work}/${out})
endforeach()
foreach(stem shadow00 shadow00_a shadow00_cr shadow00_cb)
  add_custom_command(OUTPUT ${chr_work}/${stem}.bmp
    COMMAND texturetool bmp ${chr_src}/${stem}.txt ${chr_work}/${stem}.bmp
    DEPENDS ${chr_src}/${stem}.txt texturetool VERBATIM)
  list(APPEND THV_ARCHIVE_EXTRA_hro ${chr_work}/${stem}.bmp)
endforeach()
add_custom_command(OUTPUT ${chr_work}/shadow00.tml
  COMMAND texturetool tml ${chr_work}/shadow00.tml --name $ --color shadow00.bmp --alpha shadow00_a.bmp
  DEPENDS texturetool VERBATIM)
list(APPEND THV_ARCHIVE_EXTRA_hro ${chr_work}/shadow00.tml)
foreach(side cr cb)
  add_custom_command(OUTPUT ${chr_work}/shadow00_${side}.tml
    COMMAND texturetool tml ${chr_work}/shadow00_${side}.tml --name $ --color shadow00_${side}.bmp --alpha shadow00_a.bmp
    DEPENDS texturetool VERBATIM)
  list(APPEND THV_ARCHIVE_EXTRA_hro ${chr_work}/shadow00_${side}.tml)
endforeach()
# media/characters/X.mta.txt   behaviour files (the motion commands of a character's motions),
#                              built by mtatool into X.mta
file(GLOB chr_behaviours CONFIGURE_DEPENDS ${chr_src}/*.mta.txt)
foreach(src ${chr_behaviours})
  get_filename_component(fname ${src} NAME)
  string(REGEX REPLACE "\\.txt$" "" out ${fname})
  add_custom_command(OUTPUT ${chr_work}/${out}
    COMMAND mtatool build ${src} ${chr_work}/${out}
    DEPENDS ${src} mtatool VERBATIM)
  list(APPEND THV_ARCHIVE_EXTRA_hro ${chr_work}/${out})
endforeach()
# The townsfolk's animation list (media/models/townsfolk.mta.txt, loose in sample/model for the
# model) is their behaviour file too: their walk carries its step, so it also goes into the archive.
add_custom_command(OUTPUT ${chr_work}/townsfolk.mta
  COMMAND mtatool build ${CMAKE_CURRENT_SOURCE_DIR}/models/townsfolk.mta.txt ${chr_work}/townsfolk.mta
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/models/townsfolk.mta.txt mtatool VERBATIM)
list(APPEND THV_ARCHIVE_EXTRA_hro ${chr_work}/townsfolk.mta)
# The slime's animation list (sample/model/slime00.mta) is its behaviour file too: its walk and
# run carry their steps, so the enemy archive holds it.
list(APPEND THV_ARCHIVE_EXTRA_enm ${THV_SAMPLE_MEDIA_DIR}/model/slime00.mta)
# ... and so is the golem's (sample/model/golem00.mta).
list(APPEND THV_ARCHIVE_EXTRA_enm ${THV_SAMPLE_MEDIA_DIR}/model/golem00.mta)
# ... and the pebble slime's (sample/model/pebble00.mta: the slime's, with the reactions of a
# slime that can be thrown about).
list(APPEND THV_ARCHIVE_EXTRA_enm ${THV_SAMPLE_MEDIA_DIR}/model/pebble00.mta)
# The heroes' model descriptions, kept readable in media/root/ for the tools and tests, are packed
# into the hero archive too, so that the game finds them through its mount list.
foreach(name hero_base.hmml hero_capsule.hmml hero_variant.hmml hero_kit.itml model/hero_capsule.viml
             model/hero_variant.vmod model/hair00.viml model/face00.viml model/body00.viml model/armor00.viml
             model/armor01.viml model/glove00.viml model/glove01.viml model/leg00.viml model/shoes00.viml
             model/sword00.viml)
  list(APPEND THV_ARCHIVE_EXTRA_hro ${CMAKE_CURRENT_SOURCE_DIR}/root/${name})
endforeach()
# ... and the built models, frames and images those descriptions name.
foreach(name capsule.tob capsule.mta capsule.exf box.msh armor00.msh armor01.msh face00.msh
             glove00a.msh glove00b.msh glove01.msh hair00.msh leg00a.msh leg00b.msh leg00c.msh shoes00a.msh
             shoes00b.msh sword00.msh)
  list(APPEND THV_ARCHIVE_EXTRA_hro ${THV_SAMPLE_MEDIA_DIR}/model/${name})
endforeach()
# The heroes' pictures (hero.tbl's picture column; media/textures/widgets/hero_*.txt), so that the
# mission rankings find them through the mount list as the character select does.
foreach(name hero_kail.bmp hero_mira.bmp)
  list(APPEND THV_ARCHIVE_EXTRA_hro ${THV_SAMPLE_MEDIA_DIR}/${name})
endforeach()
