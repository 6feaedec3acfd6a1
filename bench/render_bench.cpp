// Page build costs: capture and render of a form, whole page builds with their file write, and
// plain writes of the same bytes to the same file as the I/O floor to compare against.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/os/files.h"
#include "engine/render/capture_controls.h"
#include "engine/render/control_renderer.h"
#include "engine/render/page_assembly.h"
#include "engine/state/settings.h"
#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/form.h"
#include "formlet/option_button.h"

namespace formlet {
namespace {

// A form of `count` controls in the mix of an input form: labels with the fields they name,
// text boxes and text areas, buttons, option buttons, combo boxes, a frame and a menu.
std::unique_ptr<Form> InputForm(int count) {
    auto form = std::make_unique<Form>("Bench");
    form->Add<Menu>("mnuFile").Caption("File");
    form->Add<Frame>("Frame1", {120, 240, 9600, 400}).Caption("Details");
    for (int i = 2; i < count; ++i) {
        const std::string n = std::to_string(i);
        const double left = 240 + (i % 4) * 2400;
        const double top = 700 + (i / 4) * 190;
        switch (i % 6) {
            case 0:
                form->Add<Label>("Label" + n, {left, top, 1215, 255}).Caption("Field " + n + ":");
                break;
            case 1:
                form->Add<TextBox>("Text" + n, {left, top, 2115, 285})
                    .Text("value " + n)
                    .TabIndex(i);
                break;
            case 2:
                form->Add<TextBox>("Area" + n, {left, top, 2115, 975}).Text("line one\r\nline two");
                break;
            case 3:
                form->Add<CommandButton>("Command" + n, {left, top, 1215, 375}).Caption("Save");
                break;
            case 4:
                form->AddMember<OptionButton>("Option1", i, {left, top, 1455, 255})
                    .Caption("Choice " + n);
                break;
            default: {
                auto& combo = form->Add<ComboBox>("Combo" + n, {left, top, 2115, 315}).Text("b");
                for (const char* item : {"alpha", "beta", "gamma", "delta", "epsilon"})
                    combo.AddItem(item);
                break;
            }
        }
    }
    return form;
}

struct PageBench {
    explicit PageBench(int controls)
        : form(InputForm(controls)),
          workspace(std::make_unique<PageWorkspace>()),
          table(&workspace->table) {
        settings.HTMLPageDirectory = dir.path();
        settings.htmlHeader = "header.inc";
        settings.htmlFooter = "footer.inc";
        settings.SessionID = "12345";
        settings.aspName = "default.asp";
        WriteWholeFile(dir.File("header.inc"),
                       "<H1>Formcast</H1>\r\n<p>Welcome to the tour</p>\r\n");
        WriteWholeFile(dir.File("footer.inc"), "<hr>\r\n(c) Formcast\r\n");
        pagePath = dir.File("Bench.html");
        page = GeneratePage(*workspace, settings, form.get(), pagePath) + "\r\n";
    }

    TemporaryDirectory dir;
    Settings settings;
    std::unique_ptr<Form> form;
    std::unique_ptr<PageWorkspace> workspace;
    ControlTable* table;
    std::string pagePath;
    std::string page;  // the file's bytes
};

void BM_CaptureAndRender(benchmark::State& state) {
    PageBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CaptureControls(*bench.table, bench.settings, *bench.form);
        RenderedRows rows = RenderControlRows(*bench.table, bench.settings, "Bench");
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = bench.table->ControlCount;
}

void BM_Capture(benchmark::State& state) {
    PageBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CaptureControls(*bench.table, bench.settings, *bench.form);
        benchmark::ClobberMemory();
    }
}

void BM_Render(benchmark::State& state) {
    PageBench bench(static_cast<int>(state.range(0)));
    CaptureControls(*bench.table, bench.settings, *bench.form);
    for (auto _ : state) {
        RenderedRows rows = RenderControlRows(*bench.table, bench.settings, "Bench");
        benchmark::DoNotOptimize(rows);
    }
}

// A served site's include files were written long before its pages are asked for; page builds
// keep their texts only once they have been unchanged for two seconds.
void WaitForIncludesToSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }

// A build of a form in which nothing has changed since the last build, as when a page is asked
// for again: the page built last is written again.
void BM_GeneratePage(benchmark::State& state) {
    PageBench bench(static_cast<int>(state.range(0)));
    WaitForIncludesToSettle();
    for (auto _ : state) {
        const std::string& page =
            GeneratePage(*bench.workspace, bench.settings, bench.form.get(), bench.pagePath);
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["bytes"] = static_cast<double>(bench.page.size());
}

// A build after a handler changed one text box, as after a post: capture, render and the rest,
// every time. The two texts have the same length, so the page keeps its size.
void BM_GeneratePageAfterEdit(benchmark::State& state) {
    PageBench bench(static_cast<int>(state.range(0)));
    auto& box = bench.form->Find<TextBox>("Text7");
    WaitForIncludesToSettle();
    bool flip = false;
    for (auto _ : state) {
        box.SetText(flip ? "value a" : "value b");
        flip = !flip;
        const std::string& page =
            GeneratePage(*bench.workspace, bench.settings, bench.form.get(), bench.pagePath);
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["bytes"] = static_cast<double>(bench.page.size());
}

// The build after an edit exactly 100 times, for instruction counts under callgrind: with one
// more build made while setting up, the instructions collected in GeneratePage divided by 101
// are one build's.
void BM_GeneratePageCounted(benchmark::State& state) { BM_GeneratePageAfterEdit(state); }

// The I/O floor: the page's bytes written in place and cut to length, with the plain system
// calls (open, pwrite, ftruncate, close).
void BM_PlainWriteInPlace(benchmark::State& state) {
    PageBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const int fd = ::open(bench.pagePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd == -1 ||
            ::pwrite(fd, bench.page.data(), bench.page.size(), 0) !=
                static_cast<ssize_t>(bench.page.size()) ||
            ::ftruncate(fd, static_cast<off_t>(bench.page.size())) != 0) {
            state.SkipWithError("the page file could not be written");
        }
        if (fd != -1) ::close(fd);
    }
    state.counters["bytes"] = static_cast<double>(bench.page.size());
}

// The page build's own write: in place, cut only when the file was longer.
void BM_OverwriteFileInPlace(benchmark::State& state) {
    PageBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) OverwriteFileInPlace(bench.pagePath, bench.page);
    state.counters["bytes"] = static_cast<double>(bench.page.size());
}

// The same bytes written after the file is truncated.
void BM_WriteWholeFile(benchmark::State& state) {
    PageBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) WriteWholeFile(bench.pagePath, bench.page);
    state.counters["bytes"] = static_cast<double>(bench.page.size());
}

BENCHMARK(BM_CaptureAndRender)->Arg(30)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Capture)->Arg(30)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render)->Arg(30)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeneratePage)->Arg(30)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeneratePageAfterEdit)->Arg(30)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeneratePageCounted)
    ->Arg(30)
    ->Arg(200)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWriteInPlace)->Arg(30)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverwriteFileInPlace)->Arg(30)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteWholeFile)->Arg(30)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace formlet
