-- The opening after the logo, shipped as a compiled chunk: the game's version to the log, a short
-- pause, then the title.
sys.log("opening.lua: compiled chunk", sys.version(), sys.version_major() .. "." .. sys.version_minor())
sys.wait(sys.timer_f(15))
task.taskChange(0, "title")
