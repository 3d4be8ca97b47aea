#include "support/harness.h"

#include "driver/options.h"
#include "driver/program.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/console/face.h"
#include "platform/files/file.h"
#include "platform/files/file_notices.h"
#include "platform/files/testing/faulty_file_system.h"
#include "platform/console/keyboard.h"
#include "platform/console/transcript_face.h"
#include "platform/run/console_hooks.h"
#include "platform/run/file_sink.h"
#include "platform/run/notices.h"

namespace wmtest {

namespace {

std::vector<wm::note::Notice> g_lastNotices;

}  // namespace

const std::vector<wm::note::Notice>& NoticesOfLastRun() { return g_lastNotices; }

RunResult RunProgram(const std::string& keys, const std::string& cwd,
                     const std::vector<std::string>& args) {
  // Every run starts from the state a fresh process has.
  wm::ResetConsole();
  wm::InstallConsoleHooks();
  wm::dos::ClearDriveMap();
  wm::dos::ForgetCache();
  wm::dos::SetCurrentDirectory(cwd);
  wm::fs::SetSink(&wm::RunFileSink());

  RunResult result;
  g_lastNotices.clear();
  wm::Run run;
  int early = wm::ParseOptions(args, run.options);
  if (early >= 0) {
    result.exitCode = early;
    return result;
  }
  wm::StringKeySource source(keys);
  wm::TranscriptFace face(wm::con::ScreenModel(),
                          [&](const std::string& s) { result.transcript += s; });
  // Keep the screen as it stood before each clear of the window, so tests
  // can look at colours that the closing notes wipe away.
  struct BeforeClear : wm::ScreenReader {
    BeforeClear(wm::Screen& model, wm::Screen& keep) : model(model), keep(keep) {}
    void OnWindowClear() override { keep = model; }
    wm::Screen& model;
    wm::Screen& keep;
  } beforeClear(wm::con::ScreenModel(), result.beforeClear);
  wm::con::ScreenModel().AddReader(&beforeClear);
  wm::InstallConsole(&face, &source);
  result.exitCode = wm::RunGuarded(run);
  result.dirs = run.dirs;
  g_lastNotices = wm::note::All();
  face.Finish();
  wm::InstallConsole(nullptr, nullptr);
  wm::con::ScreenModel().RemoveReader(&beforeClear);
  result.screen = wm::con::ScreenModel();
  // A fault the run did not reach must not strike the next one. The count
  // is left as it stands, so that a test can tell how far the run went; a
  // test that arms a fault resets the count first.
  wm::fs::InjectFault(0, wm::fs::FaultKind::FailOpen);
  return result;
}

std::string Flat(const std::string& text) {
  std::string out;
  for (char ch : text)
    if (ch != '\n' && ch != '\r' && ch != ' ') out += ch;
  return out;
}

}  // namespace wmtest
