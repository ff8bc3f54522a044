# The start-up data of the sample media, packed into sample/cr/boot.cr (mounted by media01.lua):
#
# media/boot/X.tbl.txt   built into the table X.tbl by tbltool
# media/boot/X.src.lua   compiled into the chunk X.lua by luachunk (shipped as bytecode)
# media/boot/X.msg.txt   built into the message file X.msg by msgtool
# media/boot/*           (any other file) packed as it is
#
# Among the tables: the four attack tables ra_ht, ra_ef, ra_se and ra_vo (system hits "sys",
# the breakable blast "trap", effect hits "ef" and the capsule hero's combo, weapon skill and
# special attack, whose action definition is mc00.acml), and the experience curves exp_hero
# (levels 1 to 50) and exp_shop. The start-up tables hold a small world: the maps 01_town,
# 02_field and the extra dungeon 03_depths (mpml; the map definitions are in cr/map), return points and waypoints whose scripts
# name those maps (rpt, wpt), job skills and passives, equipment modifiers, face emotions,
# refining recipes, visual regions (with the parts of every equipment item), three shifts and
# the item sets 1 to 7 (trs); the item tables hold the normal items 1-9, 101-108 and 500 (n; the
# consumables play it_*.acml: the herb and tonics heal and lift stats, the others regenerate,
# cure, shorten the recharge, raise, place the return portal and repair), the Town Pass (i) and one
# equipment item per weapon type, armour, gloves, shoes and rings (equip); their script
# fields are Lua source, compiled by tbltool. Two heroes and the 30 jobs (hero, job), three
# enemies (a slime, a rank-2 golem, a boss wyrm and the marsh wisp 25 whose _mob25.aiml names
# the acts its mob cores grant; enm), two crates (brk) and three quests
# (quest) with the quest kill script _qst_kill.lua. The AI definitions: act_base.aiml (the
# moves every AI starts from), the template fighter_base.aiml that _mob1.aiml (the slime) names in
# "src", practice.aiml, decoy.aiml and partner.aiml for the player's decoy and partner, and
# townsfolk.aiml for the Riverside townsperson who strolls the market yard's south row, and
# townsfolk_tagalong.aiml for her little brother, who trots after the nearest of the townsfolk.
# pcdead.lua is the player's default death script (it counts the falls); slime_bounty.lua the
# sample user's kill callback for slimes; hero_arms.itml the
# sample hero's worn weapon and ring with their charges.
# ev_town_welcome.lua is the town's event camera pan (moves, a spline, field of view, shake, blur
# and trace through the camera library). arena01.arml is the sample arena: two rounds of mob-core
# groups with a reward lottery and its rate; arena00.arml a one-round three-against-three in the
# ring of map arena00.mpml. ev_town_talk.lua is the town's greeting through the
# message window: town.msg (which includes common.msg) and the speakers of name.tbl.
# ev_town_bust.lua is a talk scene with a portrait (bust library) whose lips follow the message;
# fcem.tbl names the portrait's emotions em00 to em02 after the sample hero's face motions.
# ms000.msml, ms001.msml and ms002.msml are the missions of the mission mode (the crate drill
# first by its sort id, the third listed once the meadow has been played), mm000.msml,
# mm001.msml and mm002.msml those of the other modes (the meadow patrol listed before the bridge
# by sort id, the ford watch for two seats last: it takes either hero, starts on the meadow's north
# end and binds the guild's tame slime to the first player's hero, whose roster check logs it;
# their information texts carry their own line breaks, 38 letters at most, as the mission
# select's label does not wrap); kail.scml and mira.scml are the two
# heroes' chapter lists (Kail's three chapters written out of order, the third behind a
# precondition).
# ev_town_errand.lua is the storekeeper's errand in the town (map items, a slime, the cellar door
# moved, a message and a choice). ev_town_walk.lua walks a townsfolk (cr/map/townsfolk_walker.viml)
# across the square through the char library, turns her to the square, lets her bow and logs
# where she stopped. ev_town_gate.lua is the gate keeper's greeting: the camera rises, looks along the yard and leans while Mira's
# portrait slides in on the left, bows and speaks, the bell shakes and flashes, and both go back.
# ev_town_shop.lua is the town store (the counter by the east stall): its note (a caution),
# the buy window over shop_stock.itml, then the sell window.
# ev_town_depot.lua is the storehouse: the hero's depot, then the guild's named depot with a level
# limit of 10; ev_town_invest.lua the store's investment window; ev_town_mobcore.lua the mob-core
# editor.
# ev_town_guild.lua is the job guild: the job change, job skill, passive and attribute shift windows.
# ev_town_sparring.lua sets up the town watch's sparring bout at the Meadow Gate for a visitor who
# took it from the quest board; ev_town_sparred.lua is its slime's death script.
# ev_town_dictionary.lua, ev_town_quest.lua and ev_town_waypoint.lua open the monster dictionary,
# the quest board and the waystone's waypoint window and log what the visitor chose.
# ev_town_ranking.lua is the ranking board by the south gate (the online high scores);
# ev_town_courier.lua the courier's post, a script request of its own behind the wait window;
# ev_town_arena.lua the arena board: the service's arena entries, a challenge with a line-up of
# the sample hero's mob cores (Moss, Pebble and Ember in its bag), played out by sys.simulateArena.
# ev_town_rgc.lua is the combo hall: the online library of registered combos, then the upload list.
# ev_town_ledger.lua is the inn's ledger: the player library settles the hero's account (level,
# money, an item, a job, the explored map, a partner) and saves; rpt.tbl's record 0 is the
# return point every unknown one falls back to.
# ev_town_smithy.lua is the smith by the south entry: she hands over smith_work.itml (a worn sword,
# a seasoned sword, a katana with its refining tunes, a spare tune, a Cross Slash skill; a second
# seasoned sword to the storehouse) once, then opens the repair, combining, takedown, refining and buildup windows over
# the bag, and a buildup over the storehouse's weapons. ev_town_ring.lua is the ring
# steward beside her: he lends ring_loan.itml's two mob cores to a visitor without any, and
# the chosen line-up fights arena02.arml (one round against one slime) on screen in the ring.
# _mob1.aiml's scheme 3 is built by scripts that use the ai library's builders.
# _mob5200.aiml is the lurking chest's (the mimic of the meadow's red chest): it snaps up close.
# The magic definitions ms7001 (a spring trap of a group; act_spout.lua tells where), ms7000 (the
# fire bolt; act_bolt.lua tells where it struck), ms7020 (shared healing) and the base
# forms ms7900, ms7901 (calls act_splash.lua), ms7903, ms7904, ms7905 and ms7908 use the rest of the
# act library: pushes, quakes, motions, map items, negotiation and finishing, summons and states.
# ms7810 is the finishing burst of a ring without an element, let go by the hero's B thrust
# ("swdB0_0" of capsule_hero.mta; its hit "capsule"/"msFinish" takes the ring's element).
# ms003.msml is the Ember Trail mission: its map ember_trail.mpml (cr/map/trail.etml) holds the
# warden who teaches the whirl, the flare bolt (sk_flare.acml: a ring aimed on the ground, the
# hero's "SMaim_*" motions; act_flare.lua) and her feint step (sk_feint.acml: a double of the hero
# with decoy.aiml's brain, caltrops of ra_ht's "capsule"/"actCaltrop", a blink three metres back;
# act_feint.lua), the parley (sk_parley.acml: each slime close by is negotiated with, gives up
# a drop and is pushed back a step, then the items near the hero are transferred to its bag;
# act_parley.lua) and the hearth mark (sk_hearth.acml: the teleport of tp.etml placed behind the
# hero, the countdown shortened, the weapon repaired, ailments cured, regeneration, a share of
# hit points for the side's others; act_hearth.lua), and opens the job skill window (trail.msg);
# the whirl (mc00.acml) runs from the "SkillSignal" key of the hero's "SAwhirl" motion. The
# thorn bed (a damage floor of ra_ht's "trap"/"thornbed"), the ember, bog and frost slimes
# (enm 41-43, which may be stolen from or talked with; _mob41-43.aiml with ember_spit, bog_spit
# and frost_spit.acml, whose hits burn, poison and freeze) and the marker that opens the mission
# result.
# ms004.msml is the Ember Hollow mission: its map ember_hollow.mpml (cr/map/hollow.etml) holds the
# forager who teaches the pilfer (job skill 2007, pilfer.acml: the hero's "swdSteal" cut, whose
# hit steals) and opens the job skill window (trail.msg), a supply crate (brk.tbl 4), a thorn bed,
# the cinder, mire and rime slimes (enm 44-46, which may be stolen from; _mob44-46.aiml with
# cinder_bite, mire_spray and rime_spray.acml, played through the slime's "bite_0" and "spray_0"
# motions, whose "SkillSignal" key performs the definition) and the marker of the way out that
# opens the mission result.
# ms006.msml is the Guild Trial: it brings its own hero (its "hero" element: the instructor's
# purse, hunting knife, Guild Mail (equip 4004) and herbs lent to Kail); its map guild_yard.mpml
# (cr/map/trial.etml) holds the trial post that opens the mission result and the yard gate that
# gives the trial up.
# korvas2.mta            built by mtatool from media/keyframes/korvas2.mta.txt
set(boot_work ${CMAKE_BINARY_DIR}/media-boot)
file(GLOB boot_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/boot/*)
set(boot_inputs)
foreach(f ${boot_files})
  if(f MATCHES "\\.tbl\\.txt$")
    get_filename_component(fname ${f} NAME)
    string(REGEX REPLACE "\\.txt$" "" table ${fname})
    add_custom_command(OUTPUT ${boot_work}/${table}
      COMMAND tbltool build ${f} ${boot_work}/${table}
      DEPENDS ${f} tbltool VERBATIM)
    list(APPEND boot_inputs ${boot_work}/${table})
  elseif(f MATCHES "\\.msg\\.txt$")
    get_filename_component(fname ${f} NAME)
    string(REGEX REPLACE "\\.txt$" "" msg ${fname})
    add_custom_command(OUTPUT ${boot_work}/${msg}
      COMMAND msgtool build ${f} ${boot_work}/${msg}
      DEPENDS ${f} msgtool VERBATIM)
    list(APPEND boot_inputs ${boot_work}/${msg})
  elseif(f MATCHES "\\.src\\.lua$")
    get_filename_component(fname ${f} NAME)
    string(REGEX REPLACE "\\.src\\.lua$" ".lua" chunk ${fname})
    add_custom_command(OUTPUT ${boot_work}/${chunk}
      COMMAND luachunk compile ${f} ${boot_work}/${chunk}
      DEPENDS ${f} luachunk VERBATIM)
    list(APPEND boot_inputs ${boot_work}/${chunk})
  else()
    list(APPEND boot_inputs ${f})
  endif()
endforeach()
add_custom_command(OUTPUT ${boot_work}/korvas2.mta
  COMMAND mtatool build ${CMAKE_CURRENT_SOURCE_DIR}/keyframes/korvas2.mta.txt ${boot_work}/korvas2.mta
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/keyframes/korvas2.mta.txt mtatool VERBATIM)
list(APPEND boot_inputs ${boot_work}/korvas2.mta)
list(APPEND THV_MEDIA_WORK_FILES ${boot_inputs})
add_custom_command(OUTPUT ${THV_SAMPLE_MEDIA_DIR}/cr/boot.cr
  COMMAND crpack pack ${THV_SAMPLE_MEDIA_DIR}/cr/boot.cr --codec auto ${boot_inputs}
  DEPENDS ${boot_inputs} crpack VERBATIM)
list(APPEND THV_MEDIA_OUTPUTS ${THV_SAMPLE_MEDIA_DIR}/cr/boot.cr)
