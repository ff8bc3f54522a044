-- The opening after the logo, shipped as a compiled chunk: a short pause, then the title.
sys.log("opening.lua: compiled chunk", sys.version())
sys.wait(sys.timer_f(15))
task.taskChange(0, "title")
