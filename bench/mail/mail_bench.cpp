// Speed and memory of the mail component on what the product sends: an invoice PDF
// by SMTP, one session per message, to a loopback sink. Each measure is printed
// against a baseline run in the same process:
//   - messages/s for 300 messages with a 100 KB PDF, against Python's smtplib
//     building and sending the same message 300 times, one connection each;
//   - peak memory of a child sending one message with a 200 MB attachment, against
//     a child sending one with a 100 KB attachment.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/components/install.h"
#include "host/components/mail_settings.h"
#include "host/runtime/calls.h"
#include "host/runtime/host.h"
#include "host/runtime/scripted_dialogs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kMessages = 300;
const std::string kPython = "/usr/bin/python3";
const std::string kSourceDir = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/bench/"));

fs::path scratch(const char* name) {
  std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// A file of `size` bytes that does not compress to nothing, written in blocks.
void write_sample(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block(1 << 20, '\0');
  unsigned x = 12345;
  for (auto& c : block) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// The loopback SMTP sink (scripts/capture_smtp.py, nothing stored), stopped at the end.
class Sink {
 public:
  Sink() {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> args{kPython, kSourceDir + "/scripts/capture_smtp.py", "--host", "127.0.0.1", "--port",
                                  "0", "--quiet"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, kPython.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    for (int tries = 0; pid_ > 0 && line.find('\n') == std::string::npos && tries < 75; ++tries) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[64];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
  }
  ~Sink() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A data folder whose user sends by SMTP to the sink, every component installed.
class Installation {
 public:
  explicit Installation(int port) : folder_(scratch("vntemail-mail-bench")) {
    host::HostOptions o;
    o.data_dir = (folder_ / "data").string();
    o.user = "bench";
    o.log_to_stderr = false;
    fs::create_directories(o.data_dir);
    host_ = std::make_unique<host::Host>(o, &dialogs_);
    host::install_components(*host_);
    auto company = host_->data().table("GESCOM", "VNTSTE");
    auto r = company.new_record();
    (void)r.set("IDENT", "1");
    (void)r.set("RSOC", "Menuiserie Durand SARL");
    (void)company.insert(r);
    host::MailSettings s;
    s.route = "SMTP";
    s.sender = "facturation@menuiserie.fr";
    s.server = "127.0.0.1";
    s.port = std::to_string(port);
    s.security = "none";
    if (!host::write_mail_settings(*host_, s)) std::abort();
  }
  ~Installation() {
    host_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  /// One message as the dispatch program sends it: its own session, From, To, body,
  /// the PDF, send, discard, close. The first failing code, 0 when sent.
  int send(const std::string& pdf) {
    Entier un(1), modif(0), html(0);
    Double session(0), message(0);
    Chaine objet("Votre facture n° F2026-0042"), from("From"), adresse("facturation@menuiserie.fr"),
        nom("Menuiserie Durand SARL"), to("To"), liste("client@exemple.fr"),
        corps("Bonjour,\nVeuillez trouver ci-joint votre facture.\nCordialement"), chemin(pdf);
    call("MUET", {&un});
    if (int rc = call("NOUVELLE_SESSION", {&session, &modif})) return rc;
    int rc = call("NOUVEAU_MESSAGE", {&message, &objet});
    if (!rc) rc = call("AJOUTER_ADRESSE", {&message, &from, &adresse, &nom});
    if (!rc) rc = call("AJOUTER_ADRESSES", {&message, &to, &liste});
    if (!rc) rc = call("MESSAGE_TEXTE", {&message, &corps});
    if (!rc) rc = call("AJOUTER_FICHIER", {&message, &chemin});
    if (!rc) rc = call("ENVOYER_MESSAGE", {&session, &message});
    call("EFFACER_MESSAGE", {&message});
    call("TERMINER_SESSION", {&session});
    return rc;
  }

 private:
  int call(const std::string& procedure, std::vector<Donnee*> params) {
    EvtParamRef evt(params);
    return host::call_procedure(*host_, nullptr, "*", "SYSMAIL", "INTERFACE", procedure, &evt);
  }

  fs::path folder_;
  host::ScriptedDialogs dialogs_;
  std::unique_ptr<host::Host> host_;
};

struct Shared {
  fs::path folder = scratch("vntemail-mail-bench-files");
  fs::path pdf = folder / "F2026-0042.pdf";
  Sink sink;
  Shared() { write_sample(pdf, 100 * 1024); }
  ~Shared() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Shared& shared() {
  static Shared s;
  return s;
}

double product_rate = 0, python_rate = 0;

void BM_ComponentMessages(benchmark::State& state) {
  if (shared().sink.port() == 0) return state.SkipWithError("the SMTP sink did not start");
  Installation installation(shared().sink.port());
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; ++i)
      if (int rc = installation.send(shared().pdf.string()); rc != 0)
        return state.SkipWithError(("send failed, code " + std::to_string(rc)).c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(seconds);
    product_rate = kMessages / seconds;
  }
  state.counters["messages/s"] = product_rate;
}
BENCHMARK(BM_ComponentMessages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same messages from Python's standard library; the script times its own loop
// so that the interpreter's start-up is not counted against it.
void BM_PythonSmtplib(benchmark::State& state) {
  if (shared().sink.port() == 0) return state.SkipWithError("the SMTP sink did not start");
  const std::string script = R"PY(
import smtplib, sys, time
from email.message import EmailMessage
from email.utils import formatdate, make_msgid
port, pdf, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
started = time.perf_counter()
for _ in range(count):
    m = EmailMessage()
    m["From"] = "Menuiserie Durand SARL <facturation@menuiserie.fr>"
    m["To"] = "client@exemple.fr"
    m["Subject"] = "Votre facture n° F2026-0042"
    m["Date"] = formatdate(localtime=True)
    m["Message-ID"] = make_msgid(domain="menuiserie.fr")
    m.set_content("Bonjour,\nVeuillez trouver ci-joint votre facture.\nCordialement")
    with open(pdf, "rb") as f:
        m.add_attachment(f.read(), maintype="application", subtype="pdf", filename="F2026-0042.pdf")
    with smtplib.SMTP("127.0.0.1", port) as s:
        s.send_message(m)
print(time.perf_counter() - started)
)PY";
  const fs::path file = shared().folder / "smtplib_bench.py";
  std::ofstream(file) << script;
  const std::string command = kPython + " '" + file.string() + "' " + std::to_string(shared().sink.port()) + " '" +
                              shared().pdf.string() + "' " + std::to_string(kMessages);
  for (auto _ : state) {
    std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
    double seconds = 0;
    if (!out || std::fscanf(out.get(), "%lf", &seconds) != 1 || seconds <= 0)
      return state.SkipWithError("the smtplib script failed");
    state.SetIterationTime(seconds);
    python_rate = kMessages / seconds;
  }
  state.counters["messages/s"] = python_rate;
}
BENCHMARK(BM_PythonSmtplib)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  long value = -1;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) value = std::stol(line.substr(std::string(field).size()));
  return value;
}

struct Peak {
  long start = -1;  // resident kB when the send began
  long peak = -1;   // highest resident kB during the send, -1 when it failed
};

// Resident memory of a child that sends one message with `attachment`, the peak
// counted from the send on (the high-water mark is reset to the current size first).
Peak peak_rss_of_send(const fs::path& attachment) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return Peak{};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    Peak peak;
    {
      Installation installation(shared().sink.port());
      std::ofstream("/proc/self/clear_refs") << "5";
      peak.start = status_kb("VmRSS:");
      if (installation.send(attachment.string()) == 0) peak.peak = status_kb("VmHWM:");
    }
    if (write(pipe_fds[1], &peak, sizeof peak) != sizeof peak) _exit(1);
    _exit(0);
  }
  close(pipe_fds[1]);
  Peak peak;
  if (read(pipe_fds[0], &peak, sizeof peak) != sizeof peak) peak = Peak{};
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (product_rate > 0 && python_rate > 0)
    std::printf("SYSMAIL %.1f messages/s, Python smtplib %.1f messages/s: ratio %.2f (target >= 1.0)\n", product_rate,
                python_rate, product_rate / python_rate);
  if (shared().sink.port() == 0) return 1;
  const fs::path large = shared().folder / "archive.bin";
  write_sample(large, 200u << 20);
  const Peak small = peak_rss_of_send(shared().pdf), big = peak_rss_of_send(large);
  fs::remove(large);
  if (small.peak > 0 && big.peak > 0)
    std::printf("peak memory, message with 200 MB attachment %ld kB (+%ld kB during the send), with 100 KB attachment "
                "%ld kB (+%ld kB): ratio %.2f (target <= 65536 kB)\n",
                big.peak, big.peak - big.start, small.peak, small.peak - small.start,
                static_cast<double>(big.peak) / static_cast<double>(small.peak));
  else
    std::printf("peak memory: a send failed (200 MB: %ld kB, 100 KB: %ld kB)\n", big.peak, small.peak);
  return 0;
}
