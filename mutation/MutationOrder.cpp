// Row orders and the order check: runs of this program over the rows in the table's and in shuffled orders, their findings compared.
#include "MutationOrder.h"

#include "MutationWatch.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

// One finding of one run: where it was and what it was.
struct OrderFinding {
    std::string row;
    uint64_t seed = 0;
    uint64_t index = 0;
    std::string kind;
    std::string after;  // the row run right before it in its process, or empty
};

struct OrderResult {
    std::vector<const MutationRow*> rows;
    std::vector<OrderFinding> findings;
    std::map<std::string, uint64_t> taken;  // inputs each row's reader took, for rows run to their end
};

std::string Quoted(const std::string& arg)
{
    return arg.find_first_of(" \t\"") == std::string::npos ? arg : "\"" + arg + "\"";
}

// Runs this program with the arguments and waits for it; its exit code, or -1 when it did not start.
int RunChild(const std::vector<std::string>& args)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string line = Quoted(self);
    for (const std::string& arg : args) {
        line.push_back(' ');
        line.append(Quoted(arg));
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::fflush(stdout);
    std::fflush(stderr);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

// Reads a run's lines: the rows it ran to their end with what they took, and its finding; true when
// it had one.
bool ReadRunLines(const std::string& path, OrderResult* result, OrderFinding* finding)
{
    std::ifstream list(path);
    std::string line;
    bool found = false;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string what;
        fields >> what;
        if (what == "taken") {
            std::string row;
            uint64_t taken = 0;
            if (fields >> row >> taken) result->taken[row] = taken;
        } else if (what == "found" && fields >> finding->row >> finding->seed >> finding->index) {
            std::getline(fields, finding->kind);
            if (!finding->kind.empty() && finding->kind[0] == ' ') finding->kind.erase(0, 1);
            found = true;
        }
    }
    return found;
}

// Runs one order to its end; false when a run could not be started or ended other than cleanly or with a finding.
bool RunOrder(const MutationOrderCheck& check, OrderResult* result)
{
    size_t next = 0;
    while (next < result->rows.size()) {
        const std::vector<const MutationRow*> rest(result->rows.begin() + static_cast<std::ptrdiff_t>(next),
                                                   result->rows.end());
        std::vector<std::string> args = {"--order", Mutation_JoinNames(rest)};
        args.insert(args.end(), check.runOptions.begin(), check.runOptions.end());
        args.insert(args.end(), {"--found-list", check.foundList});
        DeleteFileA(check.foundList.c_str());
        const int code = RunChild(args);
        OrderFinding finding;
        const bool found = ReadRunLines(check.foundList, result, &finding);
        if (code == 0) return true;
        if (code != kMutationFindingExit || !found) {
            std::fprintf(stderr, "mutation: a run of the order check ended with exit code %d\n", code);
            return false;
        }
        size_t at = next;
        while (at < result->rows.size() && finding.row != result->rows[at]->name) ++at;
        if (at == result->rows.size()) return false;
        finding.after = at > next ? result->rows[at - 1]->name : "";
        result->findings.push_back(finding);
        next = at + 1;
    }
    return true;
}

// The place of an input among a row's inputs in one run: the first seed's, then the second's.
uint64_t Place(const MutationOrderCheck& check, uint64_t seed, uint64_t index)
{
    const auto found = std::find(check.seeds.begin(), check.seeds.end(), seed);
    return static_cast<uint64_t>(found - check.seeds.begin()) * check.count + index;
}

// Whether the order read that input of the row: not when a finding ended the row before it.
bool Reached(const MutationOrderCheck& check, const OrderResult& order, const OrderFinding& input)
{
    for (const OrderFinding& found : order.findings) {
        if (found.row == input.row && Place(check, found.seed, found.index) < Place(check, input.seed, input.index)) {
            return false;
        }
    }
    return true;
}

bool Has(const OrderResult& order, const OrderFinding& input)
{
    return std::any_of(order.findings.begin(), order.findings.end(), [&](const OrderFinding& f) {
        return f.row == input.row && f.seed == input.seed && f.index == input.index;
    });
}

// The row before the named one in the order, as the run that read it saw it: none when a finding
// restarted the order right before it.
std::string RowBefore(const OrderResult& order, const std::string& row)
{
    for (size_t r = 1; r < order.rows.size(); ++r) {
        if (row != order.rows[r]->name) continue;
        const std::string before = order.rows[r - 1]->name;
        const bool restarted = std::any_of(order.findings.begin(), order.findings.end(),
                                           [&](const OrderFinding& f) { return f.row == before; });
        return restarted ? "" : before;
    }
    return "";
}

// " k (after row)" for order k, the row before it named (or "first in its run").
std::string InOrder(size_t k, const std::string& after)
{
    char text[160];
    std::snprintf(text, sizeof text, " %zu (%s%s)", k, after.empty() ? "first in its run" : "after ",
                  after.c_str());
    return text;
}

// Prints each finding once with the orders that made it and those that read the input cleanly;
// returns how many depend on the order.
int CompareOrders(const MutationOrderCheck& check, const std::vector<OrderResult>& orders)
{
    int dependent = 0;
    std::vector<OrderFinding> seen;
    for (const OrderResult& order : orders) {
        for (const OrderFinding& finding : order.findings) {
            if (std::any_of(seen.begin(), seen.end(), [&](const OrderFinding& s) {
                    return s.row == finding.row && s.seed == finding.seed && s.index == finding.index;
                })) {
                continue;
            }
            seen.push_back(finding);
            std::string clean;
            std::string found;
            for (size_t k = 0; k < orders.size(); ++k) {
                const OrderResult& other = orders[k];
                if (Has(other, finding)) {
                    const auto f = std::find_if(other.findings.begin(), other.findings.end(), [&](const OrderFinding& o) {
                        return o.row == finding.row && o.seed == finding.seed && o.index == finding.index;
                    });
                    found += InOrder(k, f->after);
                } else if (Reached(check, other, finding)) {
                    clean += InOrder(k, RowBefore(other, finding.row));
                }
            }
            const bool depends = !clean.empty();
            dependent += depends ? 1 : 0;
            std::printf("mutation: %s %s at input %llu (seed %llu): found in order%s%s%s\n",
                        depends ? "ORDER-DEPENDENT" : "in every order:", finding.row.c_str(),
                        static_cast<unsigned long long>(finding.index), static_cast<unsigned long long>(finding.seed),
                        found.c_str(), depends ? "; read cleanly in order" : "", clean.c_str());
        }
    }
    return dependent;
}

// Prints each row whose reader took a different number of the same inputs in another order; returns
// how many such rows there are.
int CompareTaken(const std::vector<OrderResult>& orders)
{
    int dependent = 0;
    for (const MutationRow* row : orders.front().rows) {
        std::string counts;
        std::set<uint64_t> distinct;
        for (size_t k = 0; k < orders.size(); ++k) {
            const auto taken = orders[k].taken.find(row->name);
            if (taken == orders[k].taken.end()) continue;
            distinct.insert(taken->second);
            char count[64];
            std::snprintf(count, sizeof count, " %llu in order", static_cast<unsigned long long>(taken->second));
            counts.append(count);
            counts.append(InOrder(k, RowBefore(orders[k], row->name)));
        }
        if (distinct.size() > 1) {
            ++dependent;
            std::printf("mutation: ORDER-DEPENDENT: %s took a different number of the same inputs:%s\n", row->name,
                        counts.c_str());
        }
    }
    return dependent;
}

}  // namespace

bool Mutation_RowsByName(const std::vector<std::string>& names, std::vector<const MutationRow*>* rows)
{
    for (const std::string& name : names) {
        const auto& table = Mutation_Rows();
        const auto found = std::find_if(table.begin(), table.end(), [&](const MutationRow& row) { return name == row.name; });
        if (found == table.end()) {
            std::fprintf(stderr, "mutation: no reader is called %s (--list names them)\n", name.c_str());
            return false;
        }
        rows->push_back(&*found);
    }
    return true;
}

void Mutation_Shuffle(uint64_t shuffleSeed, std::vector<const MutationRow*>* rows)
{
    std::mt19937_64 random(shuffleSeed);
    std::shuffle(rows->begin(), rows->end(), random);
}

std::string Mutation_JoinNames(const std::vector<const MutationRow*>& rows)
{
    std::string names;
    for (const MutationRow* row : rows) {
        if (!names.empty()) names.push_back(',');
        names.append(row->name);
    }
    return names;
}

int Mutation_RunOrderCheck(const MutationOrderCheck& check)
{
    std::vector<OrderResult> orders(check.shuffles + 1);
    for (uint32_t k = 0; k < orders.size(); ++k) {
        orders[k].rows = check.rows;
        if (k > 0) Mutation_Shuffle(k, &orders[k].rows);
        std::printf("mutation: order %u (%s): %s\n", k, k == 0 ? "the table's" : ("--shuffle " + std::to_string(k)).c_str(),
                    Mutation_JoinNames(orders[k].rows).c_str());
        std::fflush(stdout);
        if (!RunOrder(check, &orders[k])) return 2;
    }
    size_t findings = 0;
    for (const OrderResult& order : orders) findings += order.findings.size();
    const int differing = CompareTaken(orders);
    if (findings == 0 && differing == 0) {
        std::printf("mutation: order check: %zu orders of %zu readers, each row took the same inputs in every order "
                    "and nothing was found\n",
                    orders.size(), check.rows.size());
        return 0;
    }
    const int dependent = findings > 0 ? CompareOrders(check, orders) : 0;
    std::printf("mutation: order check: %zu orders of %zu readers, %zu findings (%d of them only in some orders), %d "
                "rows whose results depend on the order\n",
                orders.size(), check.rows.size(), findings, dependent, differing);
    return kMutationFindingExit;
}
