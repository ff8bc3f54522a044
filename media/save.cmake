# The save folder of the sample, packed by savetool from readable sources in media/save/:
# system.sav, the global state file of the pseudo-user "system" (version, user info, play time,
# empty sections and a few global variables), and rowan.sav, a user well into the game (enemy
# and quest logs, a mission score, two waypoints, explored maps of two regions (the town and the
# meadow, and the practice yard), the Town Pass in its store of important items, a registered
# combo, an online id and the board it last read, the named depot "guild", hero 1 with tune items
# and two mob
# cores (one with AI rules) in its bag, a depot of every tab and its partner's AI rules as the
# partner definition exports them, and hero 2, Mira, a young mage, over a day of play). In free
# play hero 1 starts on the meadow, has a teleport point there, takes Mira and a tamed slime along
# (the slime with a check and a farewell script), and counts slain slimes for the guild's bounty
# (the kill callback slime_bounty.lua). sela.sav is a second, newer user (Mira at a low level, a
# first look at the town), the second person of the multiplayer select; it was last written by
# version 1.02, so its first save by this version keeps the old file in save/backup1.02.
foreach(user system rowan sela)
  add_custom_command(OUTPUT ${THV_SAMPLE_MEDIA_DIR}/save/${user}.sav
    COMMAND savetool pack ${CMAKE_CURRENT_SOURCE_DIR}/save/${user}.svml ${THV_SAMPLE_MEDIA_DIR}/save/${user}.sav
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/save/${user}.svml savetool VERBATIM)
  list(APPEND THV_MEDIA_OUTPUTS ${THV_SAMPLE_MEDIA_DIR}/save/${user}.sav)
endforeach()
