# The layers of framework/: one library a folder, thv_<folder>; each row names the framework
# libraries the folder includes and links (besides itself and platform/). A folder absent from a
# row stays out of it, however the links chain.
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
