// Build step: reads the game's path, multiplier and message, checks them, and writes the program's stored constants and the tests' path.
//
// Usage: MakeGameConstants <GameConstants.txt> <constants header> <path header>
// The constants header holds the multiplier, the target and the enciphered message (never the
// key or the message); the path header (the path and the message) is for the tests. Any failed check stops the build.
#include "Files/Buffer/SHA1.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a small settings file into two generated headers, writing neither until the values have
// been shown to agree. The path is used twice: packed into a 64-bit number that is multiplied to
// give the target, and hashed with SHA-1 into the RC4 key that enciphers the message. The run
// tests the digest and cipher first, then reads, checks, derives, reverses both derivations to
// confirm them, and writes last. Failed checks end the process in Fail, so later steps can rely on
// earlier ones.
constexpr size_t PATH_CODES = 32;  // rooms per attempt
constexpr int CODE_BITS = 2;       // four directions
constexpr size_t MESSAGE_LENGTH = 18;
constexpr int RC4_STATE_SIZE = 256;

// The defaults make a missing line fail in Check: an empty path or message has the wrong length,
// and a multiplier of 0 is even.
struct Inputs {
    std::vector<uint8_t> path;
    uint64_t multiplier = 0;
    std::string message;
};

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "MakeGameConstants: %s\n", why.c_str());
    std::exit(1);
}

// Repeated lines differ by keyword: path codes are appended, so the path may span several path
// lines, while a later multiplier or message replaces the earlier one.
Inputs Read(const char* file)
{
    std::ifstream in(file);
    if (!in) {
        Fail(std::string("cannot read ") + file);
    }
    Inputs inputs;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#') {
            continue;
        }
        if (key == "path") {
            int code = 0;
            while (words >> code) {
                if (code < 0 || code > 3) {
                    Fail("a path code is not 0 to 3");
                }
                inputs.path.push_back(static_cast<uint8_t>(code));
            }
        } else if (key == "multiplier") {
            std::string text;
            words >> text;
            // Base 0 takes the base from the prefix: 0x10 gives 16, 010 gives 8 and 10 gives 10.
            inputs.multiplier = std::stoull(text, nullptr, 0);
        } else if (key == "message") {
            words >> inputs.message;
        } else {
            Fail("unknown keyword " + key);
        }
    }
    return inputs;
}

// Shifts each code in from the right, so the first code ends in the highest bits: {1, 2, 3} goes
// 1, 6, 27. Exactly 32 codes of 2 bits fill the 64 bits, which is why Check must run first; a 33rd
// would push the first one out.
uint64_t PackPath(const std::vector<uint8_t>& path)
{
    uint64_t hash = 0;
    for (uint8_t code : path) {
        hash = (hash << CODE_BITS) | code;
    }
    return hash;
}

std::string Sha1Text(const uint8_t* bytes, size_t count)
{
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, bytes, static_cast<int32_t>(count));
    if (SHA1Result(&context) == 0) {
        Fail("SHA-1 failed");
    }
    char text[41];
    SHA1_DigestText(&context, text);
    return text;
}

// The published algorithm: key scheduling over the key's bytes, then one keystream byte per data byte.
std::vector<uint8_t> Rc4(const std::string& key, const std::vector<uint8_t>& data)
{
    uint8_t s[RC4_STATE_SIZE];
    for (int i = 0; i < RC4_STATE_SIZE; ++i) {
        s[i] = static_cast<uint8_t>(i);
    }
    int j = 0;
    for (int i = 0; i < RC4_STATE_SIZE; ++i) {
        // The key repeats until the table is covered and must not be empty, since its size is the
        // divisor. The cast keeps bytes above 127 from counting as negative where char is signed.
        j = (j + s[i] + static_cast<uint8_t>(key[static_cast<size_t>(i) % key.size()])) % RC4_STATE_SIZE;
        std::swap(s[i], s[j]);
    }
    std::vector<uint8_t> out;
    int i = 0;
    j = 0;
    for (uint8_t byte : data) {
        i = (i + 1) % RC4_STATE_SIZE;
        j = (j + s[i]) % RC4_STATE_SIZE;
        std::swap(s[i], s[j]);
        // The keystream depends on the key alone, so running the output through Rc4 again with the
        // same key restores the input.
        out.push_back(static_cast<uint8_t>(byte ^ s[(s[i] + s[j]) % RC4_STATE_SIZE]));
    }
    return out;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The published vectors, so a broken digest or cipher never reaches the program.
void CheckPrimitives()
{
    const std::string abc = "abc";
    if (Sha1Text(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()) != "a9993e364706816aba3e25717850c26c9cd0d89d") {
        Fail("SHA-1 of \"abc\" does not match its published digest");
    }
    const std::vector<uint8_t> expected = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
    if (Rc4("Key", Bytes("Plaintext")) != expected) {
        Fail("RC4 of \"Plaintext\" under \"Key\" does not match its published output");
    }
}

// The multiplicative inverse modulo 2^64 of an odd number (Newton's iteration doubles the good bits).
uint64_t Inverse(uint64_t odd)
{
    uint64_t x = odd;
    // An odd number is its own inverse modulo 8, so x starts with 3 good bits and five steps
    // already pass 64 (6, 12, 24, 48, 96). For 3, the first step gives 3 * (2 - 9) = -21, and 3 *
    // -21 = -63, which is 1 modulo 64.
    for (int step = 0; step < 6; ++step) {
        x *= 2 - odd * x;
    }
    return x;
}

void Check(const Inputs& in)
{
    if (in.path.size() != PATH_CODES) {
        Fail("the path needs 32 codes");
    }
    if ((in.multiplier & 1) == 0) {
        Fail("the multiplier must be odd, or more than one path reaches the target");
    }
    if (in.message.size() != MESSAGE_LENGTH) {
        Fail("the message needs 18 characters");
    }
    for (char c : in.message) {
        // Where char is signed, bytes above 127 are negative and fail the first test; where it is
        // unsigned, they fail the second.
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
            Fail("the message must be printable ASCII without quotes or backslashes");
        }
    }
}

void WriteConstants(const char* file, uint64_t multiplier, uint64_t target, const std::vector<uint8_t>& flag)
{
    std::ofstream out(file);
    out << "// Written at build time by tools/GameData/MakeGameConstants from GameConstants.txt: the game's\n"
           "// stored test values (the multiplier, the target and the enciphered message).\n"
           "#pragma once\n\n#include <cstdint>\n\n";
    // std::hex stays in force for the target on the next line; std::dec there brings back decimal
    // for the length and the bytes.
    out << "constexpr int64_t KVC_GAME_MULTIPLIER = static_cast<int64_t>(0x" << std::hex << multiplier << "ull);\n";
    out << "constexpr int64_t KVC_GAME_TARGET = static_cast<int64_t>(0x" << target << "ull);\n" << std::dec;
    out << "constexpr int32_t KVC_GAME_FLAG_LENGTH = " << flag.size() << ";\n";
    out << "constexpr int64_t KVC_GAME_ENCRYPTED_FLAG[KVC_GAME_FLAG_LENGTH] = {";
    for (size_t k = 0; k < flag.size(); ++k) {
        out << (k == 0 ? "" : ", ") << static_cast<int>(flag[k]);
    }
    out << "};\n";
    if (!out) {
        Fail(std::string("cannot write ") + file);
    }
}

void WritePath(const char* file, const std::vector<uint8_t>& path, const std::string& message)
{
    std::ofstream out(file);
    out << "// Written at build time by tools/GameData/MakeGameConstants: the winning path and the message it\n"
           "// reveals, for the tests.\n"
           "#pragma once\n\n#include <cstdint>\n\n";
    // The message is plain printable ASCII without quotes or backslashes (checked when read).
    out << "constexpr const char* kGameMessage = \"" << message << "\";\n";
    out << "constexpr uint8_t kGameWinningPath[" << path.size() << "] = {";
    for (size_t k = 0; k < path.size(); ++k) {
        out << (k == 0 ? "" : ", ") << static_cast<int>(path[k]);
    }
    out << "};\n";
    if (!out) {
        Fail(std::string("cannot write ") + file);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        Fail("usage: MakeGameConstants <GameConstants.txt> <constants header> <path header>");
    }
    CheckPrimitives();
    const Inputs in = Read(argv[1]);
    Check(in);
    const uint64_t hash = PackPath(in.path);
    const uint64_t target = hash * in.multiplier;
    // Both products wrap modulo 2^64, where an odd multiplier has exactly one inverse, so this
    // must give the packed path back.
    if (target * Inverse(in.multiplier) != hash) {
        Fail("the target does not lead back to the path alone");
    }
    // The digest covers 32 bytes, one per code, not the packed number, and the RC4 key is its 40
    // hex characters as text, not the 20 raw bytes.
    const std::string key = Sha1Text(in.path.data(), in.path.size());
    const std::vector<uint8_t> flag = Rc4(key, Bytes(in.message));
    if (Rc4(key, flag) != Bytes(in.message)) {
        Fail("deciphering the stored message does not give the message");
    }
    WriteConstants(argv[2], in.multiplier, target, flag);
    WritePath(argv[3], in.path, in.message);
    return 0;
}
