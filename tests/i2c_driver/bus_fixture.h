// Shared by the driver tests: a temporary folder per test, "I2C2:" on the
// simulated bus with its image there, and the core calls the tool makes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

#include "core/coredll.h"

using Bytes = std::vector<BYTE>;

class TempDir {
public:
    // Under base; under $TMPDIR or /tmp when base is empty.
    explicit TempDir(const std::string& base = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

HANDLE OpenBus();
BOOL SelectAddress(HANDLE h, DWORD address);
// Seeks from the beginning, then moves the block; TRUE only when all of it moved.
BOOL WriteAt(HANDLE h, DWORD position, const Bytes& data);
BOOL ReadAt(HANDLE h, DWORD position, Bytes& data);

Bytes FileBytes(const std::string& path);
void PutFile(const std::string& path, const Bytes& data);
Bytes Erased();  // the image of an erased chip

// Runs this test program as a child process that opens "I2C2:" with the
// given QUORVELA_BUS value and reads count bytes at position from 0x50.
// Its answer: "open-failed <error>", "read-failed <error>" or "read <hex>".
// Reads what a child writes into `fd` until it closes, then reaps the child.
std::string DrainAndReap(int fd, pid_t child, int* status);

std::string RunChildRead(const std::string& busSetting, DWORD position, DWORD count);
int ChildMain(int argc, char** argv);

class SimBusTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TempDir dir;
    std::string image;
};
