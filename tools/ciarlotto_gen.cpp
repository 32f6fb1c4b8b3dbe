// ciarlotto-gen: one generation run without a window, for pipelines, scripts and benchmarks.

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/ciarlotto.h"
#include "engine/run/model_cache.h"
#include "engine/run/run_settings.h"
#include "engine/text/text_file.h"
#include "tools/input_file.h"
#include "tools/shell_quoting.h"
#include "tools/stream_host.h"

namespace {

// Exit statuses: 0 done, and these.
constexpr int kWriteFailed = 1;
constexpr int kRefused = 2;  // a refused run or an unreadable input
constexpr int kUsage = 64;   // EX_USAGE

constexpr const char* kHelp =
    "Usage: ciarlotto-gen [OPTION]... [FILE]\n"
    "Write random text in the manner of the sample text in FILE to standard output, one\n"
    "character at a time, as the window of ciarlotto does. With no FILE, or when FILE is -,\n"
    "read standard input; a pipe, a FIFO or a terminal is read to its end.\n"
    "\n"
    "  -d, --depth=TEXT        characters of context, as typed into the window's depth box:\n"
    "                          a whole number from 0 to 255 (default 4)\n"
    "  -n, --count=TEXT        characters to write, as typed into the count box: a number\n"
    "                          from 0 to 2147483647, without thousands separators (default 500)\n"
    "  -s, --random-seed=N     seed the random draws with N, 0 to 18446744073709551615, so that\n"
    "                          the same seed gives the same text (default: from the clock)\n"
    "      --strip-brackets    drop brackets and double quotation marks from the sample first\n"
    "      --letters-only      keep only the letters A to Z and a to z and the space\n"
    "      --fold-case         fold capitals to lower case\n"
    "      --raw               write the first letter as the sample has it, not as the\n"
    "                          capital the window shows\n"
    "      --stats             add one line of figures on standard error, the seed of the\n"
    "                          draws among them\n"
    "  -h, --help              show this help and exit\n"
    "      --version           show the version and exit\n"
    "\n"
    "A run that meets a dead end (a context that nothing follows in the sample) starts again\n"
    "from a new place, so it writes DEPTH characters more than the count for each restart\n"
    "(--stats shows restarts=).\n"
    "A newline ends the text only where standard output is a terminal.\n"
    "Exit status: 0 done, 1 a write error, 2 a refused run or an unreadable FILE, 64 a usage "
    "error.\n";

// The version and its terms, as GNU tools give them.
constexpr const char* kVersion =
    "ciarlotto-gen (Ciarlotto) " CIARLOTTO_VERSION
    "\n"
    "Copyright (C) " CIARLOTTO_COPYRIGHT
    "\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Set by OnInterrupt, read by StreamHost through a pointer and by Run at the end. A signal handler
// may portably write this type, and volatile makes each check read it afresh.
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

int Fail(int status, const std::string& message) {
    std::cerr << "ciarlotto-gen: " << message << '\n';
    return status;
}

int UsageError(const std::string& message) {
    return Fail(kUsage, message + " (see ciarlotto-gen --help)");
}

// Writes `text` whole to `fd`: 0, or the errno value of the write that failed.
int WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

int WriteFailed(int error) {
    return Fail(kWriteFailed, "write error: " + ciarlotto::FileErrorReason(error));
}

// The help or the version on standard output, and the status to exit with.
int Show(std::string_view text) {
    const int error = WriteAll(STDOUT_FILENO, text);
    return error == 0 ? 0 : WriteFailed(error);
}

// The seed in `text`, or a reason.
std::variant<std::uint64_t, std::string> ParseSeed(const std::string& text) {
    constexpr const char* kRange = "0 to 18446744073709551615";
    // Digits only, so a sign, a space or an empty value is refused here and c - '0' below stays
    // within 0 to 9.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::string("takes a whole number from ") + kRange;
    }
    std::uint64_t seed = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests the next value against the limit before computing it, as unsigned arithmetic would
        // wrap round unnoticed. With 1844674407370955161 read so far, a 5 gives the bound
        // 1844674407370955161 and passes, while a 6 gives 1844674407370955160 and is refused.
        if (seed > (UINT64_MAX - digit) / 10) return std::string("out of range (") + kRange + ")";
        seed = seed * 10 + digit;
    }
    return seed;
}

// A value or an option for a message: between single quotes, any control character escaped.
std::string Quoted(std::string_view text) {
    return ciarlotto_gen::ShellQuoted(text, ciarlotto_gen::Quoting::Always);
}

// A path for a message: as given where it is plain.
std::string Shown(std::string_view path) {
    return ciarlotto_gen::ShellQuoted(path, ciarlotto_gen::Quoting::WhereNeeded);
}

// The box texts, checked before anything is read, with the reasons in English.
std::string SettingsRefusal(const std::string& depth, const std::string& count) {
    if (!ciarlotto::ParseDepth(depth)) {
        return "depth " + Quoted(depth) + ": write a whole number from 0 to 255";
    }
    // Asked before ParseCount, so that an ambiguous text gets the reason about separators whatever
    // ParseCount would make of it.
    if (ciarlotto::IsAmbiguousCount(count)) {
        return "count " + Quoted(count) +
               ": ambiguous, write the number without separators (1000, not 1.000)";
    }
    if (!ciarlotto::ParseCount(count)) {
        return "count " + Quoted(count) + ": write a number from 0 to " +
               std::to_string(ciarlotto::kMaxCount);
    }
    return {};
}

std::string NoSeedReason(int depth) {
    // Depth 4 asks for 5 characters after the space; depth 0 asks for 1, the one case with the
    // singular.
    const int needed = depth + 1;
    return "the text has no space followed by at least " + std::to_string(needed) +
           (needed == 1 ? " character" : " characters") + ", so there is no place to start";
}

// Depth and count stay as typed, since SettingsRefusal judges the texts and the host is given them
// as texts too.
struct Settings {
    ciarlotto::PreparationOptions options;
    std::string depth = "4";
    std::string count = "500";
    // Empty when no seed was given, which keeps a given seed of 0 apart from none.
    std::optional<std::uint64_t> seed;
    bool raw = false;
    bool stats = false;
    std::string file = "-";
};

enum Long { kStripBrackets = 256, kLettersOnly, kFoldCase, kRaw, kStats, kVersionOption };

const option kOptions[] = {
    {"depth", required_argument, nullptr, 'd'},
    {"count", required_argument, nullptr, 'n'},
    {"random-seed", required_argument, nullptr, 's'},
    {"strip-brackets", no_argument, nullptr, kStripBrackets},
    {"letters-only", no_argument, nullptr, kLettersOnly},
    {"fold-case", no_argument, nullptr, kFoldCase},
    {"raw", no_argument, nullptr, kRaw},
    {"stats", no_argument, nullptr, kStats},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// The long options that `name` (without "--") stands for: the one it names in full, or every
// one it abbreviates.
std::vector<const option*> LongOptionsNamed(std::string_view name) {
    std::vector<const option*> found;
    for (const option* o = kOptions; o->name != nullptr && !name.empty(); ++o) {
        if (name == o->name) return {o};
        if (std::string_view(o->name).starts_with(name)) found.push_back(o);
    }
    return found;
}

// Why getopt_long refused `written`, a long option as written ("--name" or "--name=value"),
// as GNU tools say it.
std::string LongOptionFault(std::string_view written) {
    const std::string_view name = written.substr(2, written.find('=') - 2);
    const std::vector<const option*> named = LongOptionsNamed(name);
    if (named.empty()) return "unknown option " + Quoted(written);
    if (named.size() > 1) {
        std::string fault = "option " + Quoted(written.substr(0, name.size() + 2)) +
                            " is ambiguous; possibilities:";
        for (const option* o : named) fault.append(" ").append(Quoted(std::string("--") + o->name));
        return fault;
    }
    const std::string full = Quoted(std::string("--") + named[0]->name);
    return "option " + full +
           (named[0]->has_arg == no_argument ? " takes no value" : " needs a value");
}

// Whether getopt_long's '?' or ':' is about a long option: it names a short option in optopt
// only for a short option at fault, and for a long one the value its table entry gives.
bool IsLongOptionFault(int option, const char* element) {
    if (!std::string_view(element).starts_with("--")) return false;
    if (option == ':' || optopt == 0) return true;
    for (const struct option* o = kOptions; o->name != nullptr; ++o) {
        if (o->val == optopt && o->has_arg == no_argument) return true;
    }
    return false;
}

// The settings of the command line, or the status to exit with at once.
std::variant<Settings, int> ReadCommandLine(int argc, char** argv) {
    Settings settings;
    opterr = 0;
    for (;;) {
        const int option = getopt_long(argc, argv, ":d:n:s:h", kOptions, nullptr);
        if (option == -1) break;
        switch (option) {
            case 'd':
                settings.depth = optarg;
                break;
            case 'n':
                settings.count = optarg;
                break;
            case 's': {
                const auto seed = ParseSeed(optarg);
                if (const auto* why = std::get_if<std::string>(&seed)) {
                    return UsageError("--random-seed " + Quoted(optarg) + ": " + *why);
                }
                settings.seed = std::get<std::uint64_t>(seed);
                break;
            }
            case kStripBrackets:
                settings.options.StripBrackets = true;
                break;
            case kLettersOnly:
                settings.options.LettersOnly = true;
                break;
            case kFoldCase:
                settings.options.FoldCase = true;
                break;
            case kRaw:
                settings.raw = true;
                break;
            case kStats:
                settings.stats = true;
                break;
            case 'h':
                return Show(kHelp);
            case kVersionOption:
                return Show(kVersion);
            default: {
                // getopt has just passed over the long option at fault, or is at the short
                // option's letter, which optopt holds.
                const char* element = argv[optind - 1];
                if (IsLongOptionFault(option, element)) return UsageError(LongOptionFault(element));
                const std::string written{'-', static_cast<char>(optopt)};
                return UsageError(option == ':' ? "option " + Quoted(written) + " needs a value"
                                                : "unknown option " + Quoted(written));
            }
        }
    }
    if (optind < argc) settings.file = argv[optind++];
    if (optind < argc) return UsageError("only one FILE is read");
    return settings;
}

int Run(const Settings& settings) {
    if (const std::string why = SettingsRefusal(settings.depth, settings.count); !why.empty()) {
        return Fail(kRefused, why);
    }
    auto input = ciarlotto_gen::ReadInput(settings.file);
    if (const auto* why = std::get_if<std::string>(&input)) {
        return Fail(kRefused, Shown(settings.file) + ": " + *why);
    }
    const ciarlotto::LoadedText& loaded = std::get<ciarlotto::LoadedText>(input);

    ciarlotto_gen::StreamHost host(STDOUT_FILENO, &interrupted);
    host.Options = settings.options;
    host.DepthText = settings.depth;
    host.CountText = settings.count;
    ciarlotto::ModelCache cache;
    ciarlotto::RunConfig config;
    config.Cache = &cache;
    config.KeepOutText = false;
    config.RandomSeed = settings.seed;
    config.ShowCapital = !settings.raw;

    // Ctrl-C stops the run as Stop does, so that what was generated is written before the end.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    const auto started = std::chrono::steady_clock::now();
    const ciarlotto::GenerationRun run = ciarlotto::RunGeneration(loaded, host, config);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    if (run.Refused) {
        // An empty text (/dev/null, say) has no place to start at any depth: say why plainly.
        const std::string why = loaded.NLettere == 0 ? "it is empty, so there is no place to start"
                                                     : NoSeedReason(run.d);
        return Fail(kRefused, Shown(settings.file) + ": " + why);
    }
    host.Flush();
    if (host.WriteError() == 0 && host.Written() > 0 && host.LastByte() != '\n' &&
        ::isatty(STDOUT_FILENO)) {
        WriteAll(STDOUT_FILENO, "\n");
    }
    if (host.WriteError() != 0) return WriteFailed(host.WriteError());
    if (settings.stats) {
        std::cerr << "prepared=" << run.N << " seed_start=" << run.SeedStart
                  << " steps=" << run.Steps << " restarts=" << run.Restarts
                  << " count=" << run.ProgressCount << " random_seed=" << run.RandomSeed
                  << " layout=" << (run.Layout.empty() ? "none" : run.Layout)
                  << " model_bytes=" << run.ModelBytes << " build_ms=" << std::llround(run.BuildMs)
                  << " walk_ms=" << std::llround(run.WalkMs) << " ms=" << ms << '\n';
    }
    if (interrupted) {
        // Ended by the signal, as the shell that sent it expects.
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto settings = ReadCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&settings)) return *status;
    // As the window does: a text or count too large for the memory ends the run with a reason.
    try {
        return Run(std::get<Settings>(settings));
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base, which would otherwise take it and report
        // what() instead of this reason.
        return Fail(kRefused, "not enough memory for this text and these settings");
    } catch (const std::exception& error) {
        return Fail(kRefused, error.what());
    }
}
