#pragma once
// The goals of a benchmark program and their summary. Each goal is a ratio of the module's operation
// to the raw operation that is its physical limit, both measured in the same run (or a plain figure,
// such as peak memory in MB). After the benchmarks ran, one line per goal:
//     RATIO <name> <measured> <goal>
// "-" as the measured value: the goal's benchmarks did not run (filtered out or failed); "-" as the
// goal: none set yet. A missed goal is reported, not an error; the exit status is the benchmarks'.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::bench {

// Every iteration run of the program, by benchmark function (the name without its "/..." options):
// seconds per iteration and the counters.
class Medidas : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal: in a file their escapes would run into the summary lines.
    Medidas() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            Amostras& a = amostras_[r.run_name.function_name];
            a.segundos.push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
            for (const auto& [nome, contador] : r.counters) a.contadores[nome].push_back(contador.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Mean seconds per iteration of a benchmark (over its repetitions).
    std::optional<double> segundos(const std::string& bench) const {
        const auto it = amostras_.find(bench);
        if (it == amostras_.end()) return std::nullopt;
        return media(it->second.segundos);
    }
    // Mean value of one of a benchmark's counters.
    std::optional<double> contador(const std::string& bench, const std::string& nome) const {
        const auto it = amostras_.find(bench);
        if (it == amostras_.end()) return std::nullopt;
        const auto c = it->second.contadores.find(nome);
        if (c == it->second.contadores.end()) return std::nullopt;
        return media(c->second);
    }
    // Time of the module's benchmark over the time of the limit's benchmark.
    std::optional<double> razao(const std::string& modulo, const std::string& limite) const {
        const auto m = segundos(modulo), l = segundos(limite);
        if (!m || !l || *l <= 0) return std::nullopt;
        return *m / *l;
    }

  private:
    struct Amostras {
        std::vector<double> segundos;
        std::map<std::string, std::vector<double>> contadores;
    };
    static std::optional<double> media(const std::vector<double>& v) {
        if (v.empty()) return std::nullopt;
        double soma = 0;
        for (double x : v) soma += x;
        return soma / static_cast<double>(v.size());
    }
    std::map<std::string, Amostras> amostras_;
};

struct Meta {
    std::string nome;
    std::optional<double> alvo;  // none: no goal set yet
    std::function<std::optional<double>(const Medidas&)> medir;
};

// Runs the program's benchmarks (after benchmark::Initialize) and prints the goals' lines.
inline int rodarComMetas(const std::vector<Meta>& metas) {
    Medidas medidas;
    benchmark::RunSpecifiedBenchmarks(&medidas);
    std::fflush(stdout);
    const auto texto = [](std::optional<double> v) {
        char b[32] = "-";
        if (v) std::snprintf(b, sizeof b, "%.3g", *v);
        return std::string(b);
    };
    for (const Meta& m : metas)
        std::printf("RATIO %s %s %s\n", m.nome.c_str(), texto(m.medir(medidas)).c_str(),
                    texto(m.alvo).c_str());
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}

}  // namespace tarvo::bench
