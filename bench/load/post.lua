-- A form post as a browser sends it from the main page: the choice of an option button (its
-- click handler notes the choice and the main page is served again) and the session
-- identifier (FORMCAST_SID).
local sid = os.getenv("FORMCAST_SID") or "x"
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "WSFrm1.OPTIONBUTTON.Option1.option=Text%20Boxes&sid=" .. sid

-- A click is that post and the GET of the page it leads to (FormcastSite answers the post
-- "303 See Other" to the page's address; nginx, set up to do the same, to its page file). The
-- requests alternate, so every two requests measured are one click.
local post = nil
local page = nil
local sent = 0
request = function()
   if post == nil then
      post = wrk.format()
      page = wrk.format("GET", wrk.path, { ["Connection"] = "close" }, "")
   end
   sent = sent + 1
   if sent % 2 == 1 then return post end
   return page
end

dofile(os.getenv("REPORT_LUA"))
