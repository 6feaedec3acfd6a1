-- A form post as a browser sends it from the main page: a text box's text, a click on a
-- button whose handler does nothing, and the session identifier (FORMCAST_SID).
local sid = os.getenv("FORMCAST_SID") or "x"
local note = string.rep("abcdefghij", 10)
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "WSFrm1.TEXTBOX.Note1.text=" .. note ..
   "&WSFrm1.COMMANDBUTTON.KeepNote1.click=Keep+note&sid=" .. sid

dofile(os.getenv("REPORT_LUA"))
