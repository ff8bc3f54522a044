-- The first scene of the sample game: the maker's logo fades in over black with its jingle, a
-- line of text joins it, both fade out with the jingle, then the opening. A test copy may
-- replace it to go straight to the scene under test.
sys.log("logo.lua: Thornvast")
-- Escape does not call up the system menu over the maker's logo; the opening lets it through.
task.escmode(false)
-- Two items of the item tables by name: a normal item and an equipment item.
sys.log("logo.lua: items", sys.itemname(1), sys.itemname(3001))
-- A tune, a weapon skill and a magic.
sys.log("logo.lua: parts", sys.itemname(1021), sys.itemname(6000), sys.itemname(7012))

-- The font of the line under the logo; its glyphs are cached in a 256 x 256 texture, given back
-- when the line is gone.
local font = sys.registFont("DejaVu Serif", 9, 18, 400, "logo", 256, 256)

-- Black over the whole screen, and the logo centred on it, clear until it fades in.
sprite.fader()
local logo = sprite.load("logo.tml")
sprite.centering(logo)
sprite.setdiffuse(logo, 0x00FFFFFF)

-- The maker's jingle, and the logo fading in over 24 frames.
sys.playbgm("logo.ogg")
sys.wait(sprite.fade(logo, 0x00FFFFFF, 0xFFFFFFFF, 24))
sys.log("logo.lua: logo shown", sys.getTickCount())

-- A shine (the logo once more, added over itself and fading), and the line under the logo in the
-- top layer, with its shadow: it rises into place below the logo as it fades in.
sys.se(60)
local shine = sprite.load("logo.tml")
sprite.centering(shine)
sprite.setmode(shine, "add")
local shone = sprite.fade(shine, 0x80FFFFFF, 0x00FFFFFF, 12)
local line = sprite.loadtext("presents", "logo", true, "top")
local lineY = sprite.getY(logo) + sprite.getH(logo) + 16
sprite.setpos(line, sys.centering(sys.getBaseScreenW(), sprite.getW(line)), lineY + 8)
local rise = sprite.moveto(line, sprite.getX(line), lineY, 12)
sys.wait(sprite.fade(line, 0x00FFFFFF, 0xFFFFFFFF, 12), rise, shone)
sprite.delete(shine)
sys.log("logo.lua: line shown", sys.getTickCount())

-- Both stay for a second.
sys.wait(sys.timer_f(30))
sys.log("logo.lua: logo held", sys.getTickCount())

-- Logo and line fade out while the jingle fades over two seconds.
local logoOut = sprite.fade(logo, 0xFFFFFFFF, 0x00FFFFFF, 30)
local lineOut = sprite.fade(line, 0xFFFFFFFF, 0x00FFFFFF, 30)
sys.wait(logoOut, lineOut, sys.stopbgm("logo.ogg"))
sys.log("logo.lua: jingle faded", sys.getTickCount())
sprite.clear("top")
sprite.delete(logo)
sys.unregistFont(font)

-- The title music starts under the opening: its intro once, then the loop.
sys.playbgm("title.ogg")

-- The opening runs next in a fresh state; it ships compiled (opening.src.lua).
task.escmode(true)
task.push_back_script("opening.lua")
