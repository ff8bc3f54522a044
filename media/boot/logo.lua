-- The first scene of the sample game: the maker's logo, then the opening. A test copy may
-- replace it to go straight to the scene under test.
sys.log("logo.lua: Thornvast")
-- Two items of the item tables by name: a normal item and an equipment item.
sys.log("logo.lua: items", sys.itemname(1), sys.itemname(3001))

-- The title music starts under the logo: its intro once, then the loop.
sys.playbgm("title.ogg")

-- The logo stays for a second and a half.
sys.wait(sys.timer_f(45))
sys.log("logo.lua: logo shown", sys.getTickCount())

-- The opening runs next in a fresh state; it ships compiled (opening.src.lua).
task.push_back_script("opening.lua")
