#pragma once

#include <cstdint>
#include <string>

#include "engine/platform/control.h"
#include "engine/platform/event_loop.h"
#include "engine/platform/form.h"
#include "engine/server/engine.h"

namespace formlet {

// The Formlet control. A host program places one on its main form, sets its
// properties and calls StartServer; from then on the control serves the host's
// current form to web browsers from inside the host's process.
//
//   auto& server = mainForm.Add<Formlet>("Formlet1", {2040, 1080, 4095, 2175});
//   server.HTTPPort(8000);
//   server.HTMLPageDirectory("/srv/pages");
//   server.SolutionName("FMC1demo");
//   server.SetCurrentForm(mainForm);
//   server.StartServer();
//
// Every instance in a process shares one engine: its properties and state.
class Formlet : public ControlKind<Formlet> {
  public:
    Formlet(std::string name, Rect rect);
    Formlet(std::string name, Rect rect, Engine& engine);
    ~Formlet() override;

    // Properties.
    std::int32_t HTTPPort() const { return settings().HTTPPort; }
    void HTTPPort(std::int32_t port) { settings().HTTPPort = port; }
    const std::string& HTMLPageDirectory() const { return settings().HTMLPageDirectory; }
    void HTMLPageDirectory(std::string directory) {
        settings().HTMLPageDirectory = std::move(directory);
    }
    void htmlHeader(std::string fileName) { settings().htmlHeader = std::move(fileName); }
    void httpPortHang(std::int16_t seconds) { settings().httpPortHang = seconds; }
    bool GUIUser() const { return settings().GUIUser; }
    void GUIUser(bool visible) { settings().GUIUser = visible; }
    void SessionID(std::string id) { settings().SessionID = std::move(id); }
    void httpTimeoutSeconds(std::int16_t seconds) { settings().httpTimeoutSeconds = seconds; }
    void htmlFooter(std::string fileName) { settings().htmlFooter = std::move(fileName); }
    const std::string& aspName() const { return settings().aspName; }
    void aspName(std::string name) { settings().aspName = std::move(name); }
    const std::string& SolutionName() const { return settings().SolutionName; }
    void SolutionName(std::string name) { settings().SolutionName = std::move(name); }
    std::int16_t ClientType() const { return settings().ClientType; }
    void ClientType(std::int16_t type) { settings().ClientType = type; }

    // Operations.
    Value WebMsgBox(const Value& msg1, const Value& MsgType = Value());
    Value SetCurrentForm(const Value& CurForm);
    void Redirect(const Value& FormVar);
    void unloadControls();
    void StartServer();
    Value ReturnFileRO(const std::string& fn);
    Value TerminateConnection(const Value& ConnId);
    void Timer1_Timer();
    std::string GenSessionID();
    double ShellExecB(const Value& ProgPath, const Value& ExecType);
    void pause(const Value& insecs);
    Value ReadVal(const std::string& KeyName);
    Value WebPB(const Value& ProgBar, std::int16_t RefreshInterval, bool PBVisible);
    void HTTPLoadBalancing() {}
    Value ReturnFirstPort(std::int16_t StartPort);
    void GarbageCollector();
    void GarbageCollection(int wSck, std::int16_t X);
    Value StopServer();

    // The control's face: the "Server Statistics:" frame with six status labels
    // gui1(0..5) and the self-test button TestRoutine1.
    Form& face() { return face_; }
    std::string StatusText(int label) const;

    Engine& engine() { return engine_; }
    std::string TypeName() const override { return "Formlet"; }
    void Unloading() override;

  protected:
    const MemberTable& Members() const override;

  private:
    Settings& settings() { return engine_.settings(); }
    const Settings& settings() const { return engine_.settings(); }
    void BuildFace();
    void ApplySelfTestSettings();
    void StopTimer();

    Engine& engine_;
    Form face_{"Formlet"};
    EventLoop::TimerId timer1_ = 0;
};

}  // namespace formlet
