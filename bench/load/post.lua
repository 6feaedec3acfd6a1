-- A form post as a browser sends it from the main page: the choice of an option button (its
-- click handler notes the choice and the main page is served again) and the session
-- identifier (FORMCAST_SID).
local sid = os.getenv("FORMCAST_SID") or "x"
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "WSFrm1.OPTIONBUTTON.Option1.option=Text%20Boxes&sid=" .. sid

dofile(os.getenv("REPORT_LUA"))
