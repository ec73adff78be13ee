// Writes link/protocol/TuningPlanTable.cpp: gen_tuning_plan <output path>, or to standard output.

#include "link/tools/TuningPlanGenerator.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        // The text is complete before fopen empties the target, so an exception while generating
        // leaves an existing file untouched.
        const std::string text = kv::tuningPlanSource(kv::generateTuningPlan());
        FILE* out = argc > 1 ? std::fopen(argv[1], "w") : stdout;
        if (!out) {
            std::perror(argv[1]);
            return 1;
        }
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        // fclose writes out what is still buffered, so its failure counts as a failed write;
        // stdout is not closed here.
        if (out != stdout && std::fclose(out) != 0) return 1;
        return written ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_tuning_plan: %s\n", e.what());
        return 1;
    }
}
