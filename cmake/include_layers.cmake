# The layers of framework/ and game/: what each folder may include. The build links the framework
# libraries by the framework table and checks every include against both tables before the
# libraries compile (cmake/check_layer_includes.cmake). docs/DEVELOPING.md shows the same tables;
# change both together.

# framework/: one library a folder, thv_<folder>; each row names the framework libraries the folder
# includes and links (besides itself and platform/). A folder absent from a row stays out of it,
# however the links chain.
set(THV_FRAMEWORK_LAYERS core io app script gfx scene effect sound net)
set(THV_FRAMEWORK_USES_core "")
set(THV_FRAMEWORK_USES_io core)
set(THV_FRAMEWORK_USES_app core io)
set(THV_FRAMEWORK_USES_script core io)
set(THV_FRAMEWORK_USES_gfx core io app)
set(THV_FRAMEWORK_USES_scene core io app gfx)
set(THV_FRAMEWORK_USES_effect core io gfx scene)
set(THV_FRAMEWORK_USES_sound core io app)
set(THV_FRAMEWORK_USES_net core)

# game/: its folders from the bottom up; a folder may include the folders before it (and
# framework/ and platform/), never one after it.
set(THV_GAME_LAYERS resource data app player item mission online world ui script scenes)

# The back-edges game/ still needs: a reason (one line, no semicolon), then the includes it stands
# for as <file>><included file>. The list only shrinks: the check fails on a back-edge it does not
# name and on a named one that is gone. `cmake -DROOT=. -DPRINT=1 -P cmake/check_layer_includes.cmake`
# prints the tree's back-edges in this format.
set(THV_GAME_BACK_EDGES
  "the tables reach the game data and the game state they are loaded into"
    game/data/enumerations.cpp>game/app/game_data.h
    game/data/hero_tables.cpp>game/app/game_data.h
    game/data/map_table.cpp>game/app/game_state.h
    game/data/map_table.cpp>game/app/unload_tables.h
  "the tables are read into item, hero, action, AI, model and lottery types of the folders above"
    game/data/attack_tables.cpp>game/world/action/acml.h
    game/data/enemy_spawn.h>game/world/ai/aiml.h
    game/data/enemy_stats.cpp>game/world/combat/param_block.h
    game/data/hero_params.cpp>game/item/equipment_item.h
    game/data/hero_params.cpp>game/player/hero.h
    game/data/hero_params.cpp>game/world/combat/param_block.h
    game/data/hero_tables.cpp>game/item/equipment_item.h
    game/data/hero_tables.cpp>game/item/itml_reader.h
    game/data/hero_tables.cpp>game/player/player.h
    game/data/hero_tables.cpp>game/world/visual/model_part_set.h
    game/data/hero_tables.cpp>game/world/visual/vmod.h
    game/data/hero_tables.h>game/world/visual/hmml.h
    game/data/item_set_table.cpp>game/item/item_list.h
    game/data/item_set_table.cpp>game/player/player.h
    game/data/job_skill_tables.cpp>game/world/action/acml.h
    game/data/map_table.cpp>game/world/map/map.h
    game/data/quest_table.cpp>game/item/equipment_item.h
    game/data/quest_table.cpp>game/item/item.h
    game/data/quest_table.cpp>game/player/player.h
    game/data/quest_table.h>game/mission/lottery.h
    game/data/record_scripts.cpp>game/player/player.h
    game/data/refining_table.cpp>game/player/player.h
  "game_application.cpp assembles the program: scenes, views, screen effects, capture, the world's caches, online services"
    game/app/game_application.cpp>game/online/online_request.h
    game/app/game_application.cpp>game/online/online_services.h
    game/app/game_application.cpp>game/online/word_filter.h
    game/app/game_application.cpp>game/player/save_file.h
    game/app/game_application.cpp>game/scenes/scene_tasks.h
    game/app/game_application.cpp>game/scenes/system_menu_task.h
    game/app/game_application.cpp>game/ui/effects/bloom_filter.h
    game/app/game_application.cpp>game/ui/capture/capture_settings.h
    game/app/game_application.cpp>game/ui/capture/movie_capture.h
    game/app/game_application.cpp>game/ui/views/scene_view.h
    game/app/game_application.cpp>game/ui/effects/screen_capture.h
    game/app/game_application.cpp>game/ui/effects/screen_effect_setup.h
    game/app/game_application.cpp>game/ui/effects/screen_effects.h
    game/app/game_application.cpp>game/ui/widgets/widget.h
    game/app/game_application.cpp>game/world/effects.h
    game/app/game_application.cpp>game/world/geography/geography_model.h
    game/app/game_application.cpp>game/world/map/camera_fade.h
    game/app/game_application.cpp>game/world/map/minimap.h
    game/app/game_application.cpp>game/world/map/scene.h
    game/app/game_application.cpp>game/world/motion/behavior_track.h
    game/app/game_application.cpp>game/world/visual/visual_caches.h
    game/app/game_application.cpp>game/world/world_services.h
  "the game state holds the session's player list and its network, capture and screen-effect settings"
    game/app/game_state.h>game/online/network_config.h
    game/app/game_state.h>game/player/player_list.h
    game/app/game_state.h>game/ui/capture/capture_settings.h
    game/app/game_state.h>game/ui/effects/screen_effects.h
  "the game data loads the item, alchemy, name, effect and screen-effect tables at start-up"
    game/app/game_data.cpp>game/item/alchemy_table.h
    game/app/game_data.cpp>game/item/item_tables.h
    game/app/game_data.cpp>game/ui/messages/name_table.h
    game/app/game_data.cpp>game/ui/effects/screen_effects.h
    game/app/game_data.cpp>game/world/characters/player_char.h
    game/app/game_data.cpp>game/world/effects.h
  "the virtual screen runs bloom, the screen effects and movie capture over each frame"
    game/app/virtual_screen.cpp>game/ui/effects/bloom_filter.h
    game/app/virtual_screen.cpp>game/ui/capture/movie_capture.h
    game/app/virtual_screen.cpp>game/ui/effects/screen_effects.h
  "the media's scripts are opened with the script hosts' libraries"
    game/resource/media.cpp>game/script/script_hosts.h
  "the item info panel draws its text in the UI's fonts"
    game/item/info_panel.cpp>game/ui/widgets/widgets.h
  "item tables and panels read actions, AI cores, stat blocks and the arena group"
    game/item/core_panels.cpp>game/world/arena/arena_group.h
    game/item/core_panels.cpp>game/world/characters/character.h
    game/item/info_panel.cpp>game/world/combat/param_block.h
    game/item/item_tables.cpp>game/world/action/acml.h
    game/item/mob_core.cpp>game/world/ai/aiml.h
  "the online wait window is a UI window"
    game/online/net_wait_window.h>game/ui/widgets/widgets.h
  "a hero owns its items, equipment and skills"
    game/player/hero.h>game/item/item.h
    game/player/hero.h>game/item/item_list.h
    game/player/hero_items.cpp>game/item/combo_item.h
    game/player/hero_items.cpp>game/item/equipment_item.h
    game/player/hero_items.cpp>game/item/skill_item.h
    game/player/hero_jobs.cpp>game/item/equipment_item.h
    game/player/hero_jobs.cpp>game/item/skill_item.h
    game/player/hero_partners.cpp>game/item/equipment_item.h
    game/player/hero_partners.cpp>game/item/item_tables.h
    game/player/hero_setups.cpp>game/item/equipment_item.h
    game/player/hero_setups.cpp>game/item/skill_item.h
    game/player/player.cpp>game/item/item_list.h
    game/player/player.h>game/item/item.h
    game/player/player.h>game/item/item_list.h
    game/player/player_board.cpp>game/item/equipment_item.h
    game/player/player_records.cpp>game/item/equipment_item.h
    game/player/roster_entry.cpp>game/item/mob_core.h
    game/player/roster_entry.h>game/item/item.h
    game/player/storage_limits.cpp>game/item/item.h
    game/player/storage_limits.cpp>game/item/item_list.h
  "a hero makes and places its character in the map and the scene"
    game/player/hero.cpp>game/world/characters/character.h
    game/player/hero.cpp>game/world/characters/player_slime.h
    game/player/hero.cpp>game/world/combat/param_block.h
    game/player/hero.cpp>game/world/map/map_state.h
    game/player/hero.h>game/world/visual/visual.h
    game/player/hero.h>game/world/visual/vmod.h
    game/player/hero_items.cpp>game/world/characters/character.h
    game/player/hero_jobs.cpp>game/world/action/simple_actions.h
    game/player/hero_jobs.cpp>game/world/characters/character.h
    game/player/hero_jobs.cpp>game/world/combat/param_block.h
    game/player/hero_jobs.cpp>game/world/map/scene.h
    game/player/hero_partners.cpp>game/world/action/acml.h
    game/player/hero_partners.cpp>game/world/ai/aiml.h
    game/player/hero_partners.cpp>game/world/characters/character.h
    game/player/hero_partners.cpp>game/world/combat/damage_handler.h
    game/player/hero_partners.cpp>game/world/combat/param_block.h
    game/player/hero_partners.cpp>game/world/map/scene.h
    game/player/hero_places.cpp>game/world/characters/character.h
    game/player/hero_places.cpp>game/world/map/map.h
    game/player/hero_places.cpp>game/world/map/map_state.h
    game/player/hero_places.cpp>game/world/map/scene.h
    game/player/hero_save.cpp>game/world/ai/aiml.h
    game/player/level_up_trigger.cpp>game/world/characters/character.h
    game/player/level_up_trigger.h>game/world/action/action.h
    game/player/player.cpp>game/world/characters/character.h
    game/player/roster_entry.cpp>game/world/characters/character.h
    game/player/roster_entry.cpp>game/world/characters/partner.h
    game/player/roster_entry.cpp>game/world/combat/param_block.h
  "a hero's items flash the HUD's gauges when a shortcut changes"
    game/player/hero_items.cpp>game/ui/hud/hud.h
    game/player/hero_items.cpp>game/ui/hud/hud_gauges.h
  "the player's record holds its mission scores and its online board, countdown and requests"
    game/player/hero.h>game/online/countdown.h
    game/player/player.cpp>game/mission/msml.h
    game/player/player.h>game/mission/score_record.h
    game/player/player.h>game/online/bbs.h
    game/player/player.h>game/online/countdown.h
    game/player/player.h>game/online/network_config.h
    game/player/player.h>game/online/online_request.h
  "a hero's places, partners and jobs run their scripts through the script hosts"
    game/player/hero_jobs.cpp>game/script/act_nodes.h
    game/player/hero_partners.cpp>game/script/script_chunk_cache.h
    game/player/hero_partners.cpp>game/script/script_hosts.h
    game/player/hero_places.cpp>game/script/script_chunk_cache.h
    game/player/hero_places.cpp>game/script/script_hosts.h
    game/player/player.cpp>game/script/script_hosts.h
  "the arena scene sets up the HUD and the scene view it draws through"
    game/world/arena/arena_scene.cpp>game/ui/hud/hud.h
    game/world/arena/arena_scene.cpp>game/ui/views/scene_view.h
  "the player character opens the player's menus and combo save window and drives the HUD's gauges, which the seat display does not cover"
    game/world/characters/player_char.cpp>game/ui/hud/hud.h
    game/world/characters/player_char.cpp>game/ui/hud/hud_gauges.h
    game/world/characters/player_char.cpp>game/ui/menus/pause_menu.h
    game/world/characters/player_char.cpp>game/ui/menus/side_menu.h
    game/world/characters/player_combat.cpp>game/ui/rgcombo/combo_save_window.h
    game/world/characters/player_combat.cpp>game/ui/hud/hud.h
    game/world/characters/player_combat.cpp>game/ui/hud/hud_gauges.h
  "characters, actions, AI, traps and map entities run their scripts through the script hosts"
    game/world/action/act_node.cpp>game/script/act_library.h
    game/world/action/act_node.cpp>game/script/script_hosts.h
    game/world/ai/ai_scheme.cpp>game/script/script_hosts.h
    game/world/characters/character.cpp>game/script/script_hosts.h
    game/world/characters/player_char.cpp>game/script/script_hosts.h
    game/world/characters/trap.cpp>game/script/script_hosts.h
    game/world/combat/landed_hits.cpp>game/script/script_hosts.h
    game/world/map/entity_trigger.cpp>game/script/script_hosts.h
    game/world/map/script_entity.cpp>game/script/script_hosts.h
  "the arena scene and the scene commands hand the map to the field and map-change tasks"
    game/world/arena/arena_scene.cpp>game/scenes/field_task.h
    game/world/map/scene_commands.cpp>game/scenes/map_change_task.h
    game/world/map/scene_commands.cpp>game/scenes/scene_tasks.h
  "the pause pages leave the field and change scenes through the field task"
    game/ui/menus/pause_pages.cpp>game/scenes/field_task.h
    game/ui/menus/pause_pages.cpp>game/scenes/scene_tasks.h
  "the task library starts scene and script tasks"
    game/script/task_library.cpp>game/scenes/scene_tasks.h
    game/script/task_library.cpp>game/scenes/script_task.h
  "the player makes and holds its seat's trodden maps and minimap"
    game/player/player_maps.cpp>game/world/map/maptrod.h
    game/player/player_maps.cpp>game/world/map/minimap.h
    game/player/player_core.cpp>game/world/map/minimap.h
    game/player/player_save.cpp>game/world/map/maptrod.h
  "the player places its hero's character in the map and the scene"
    game/player/player_base.cpp>game/world/characters/character.h
    game/player/player_base.cpp>game/world/map/scene.h
    game/player/player_core.cpp>game/world/characters/character.h
    game/player/player_core.cpp>game/world/map/map.h
    game/player/player_core.cpp>game/world/map/scene.h
    game/player/player_save.cpp>game/world/characters/character.h
  "the player makes its seat's HUD, gauges, view and side menu"
    game/player/player_base.cpp>game/ui/hud/hud.h
    game/player/player_core.cpp>game/ui/hud/hud.h
    game/player/player_core.cpp>game/ui/menus/side_menu.h
    game/player/player_core.cpp>game/ui/views/player_view.h
    game/player/player_core.cpp>game/ui/widgets/widgets.h
    game/player/player_save.cpp>game/ui/hud/hud_gauges.h
    game/player/sub_player.cpp>game/ui/hud/hud_gauges.h
  "the player enters the field task with its seat's view and gauges"
    game/player/player_core.cpp>game/scenes/field_task.h
  "the save document reads and writes the hero's items and equipment"
    game/player/player_save.cpp>game/item/equipment_item.h
    game/player/player_save.cpp>game/item/item_list.h
  "the player character draws its weapon's edge afterimage, and the slime player drives its HUD"
    game/world/characters/player_char.cpp>game/ui/effects/edge_afterimage.h
    game/world/characters/player_slime.cpp>game/ui/hud/hud.h
    game/world/characters/player_weapon.cpp>game/ui/effects/edge_afterimage.h
  "the arena scene holds its banner, HUD and result window, and an arena fighter its bar"
    game/world/arena/arena_scene.h>game/ui/arena/arena_banner.h
    game/world/arena/arena_scene.h>game/ui/arena/arena_hud.h
    game/world/arena/arena_scene.h>game/ui/arena/arena_result_window.h
    game/world/characters/enemy.h>game/ui/arena/arena_bar.h
)
