#pragma once

// Runs the headless program on files in a temporary folder of the test's own.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class GenRunnerTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("ciarlotto-gen-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }

    // Each argument reaches the program as it is, through the shell's single quotes; `shell`
    // runs first in the same shell (a limit to set, say).
    Outcome Run(const std::vector<std::string>& args, const std::string& shell = "") {
        std::string command = shell.empty() ? std::string() : shell + "; ";
        command.append("exec \"$gen\"");
        for (const auto& a : args) {
            command.push_back(' ');
            command.append(Quoted(a));
        }
        return RunShell(command);
    }

    // Runs `script` with sh in the test's folder, the program's path in $gen; standard output
    // is read through a pipe, standard error from a file.
    Outcome RunShell(const std::string& script) {
        const std::string command = "cd " + Quoted(dir_.string()) +
                                    " && gen=" + Quoted(CIARLOTTO_GEN_PATH) + " && { " + script +
                                    "\n} 2>" + Quoted((dir_ / "stderr").string());
        Outcome o;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) o.out.append(buffer, got);
        const int status = ::pclose(pipe);
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(dir_ / "stderr");
        std::ostringstream text;
        text << in.rdbuf();
        o.err = text.str();
        return o;
    }

    std::filesystem::path dir_;

    // `text` as one word of the shell, in single quotes.
    static std::string Quoted(const std::string& text) {
        std::string q(1, '\'');
        for (const char c : text) {
            if (c == '\'') {
                q.append("'\\''");
            } else {
                q.push_back(c);
            }
        }
        q.push_back('\'');
        return q;
    }
};

}  // namespace testing_support
