#include "ui/video/gl_probe_process.h"

#include <QGuiApplication>
#include <QProcess>

#include <cstdio>
#include <sstream>

#include "ui/video/video_view.h"

namespace lv {

namespace {
constexpr int kAnswerWithinMs = 10000;
}  // namespace

std::string GlProbeAnswer(const GlProbe& probe)
{
    // One field a line; the driver's strings hold no line breaks.
    return std::string("available=") + (probe.available ? "1" : "0") + "\nrenderer=" + probe.renderer +
           "\nvendor=" + probe.vendor + "\nmissing=" + probe.missing + "\n";
}

GlProbe ParseGlProbeAnswer(const std::string& answer)
{
    GlProbe probe;
    bool told = false;
    std::istringstream lines(answer);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "available") {
            probe.available = value == "1";
            told = true;
        } else if (key == "renderer") {
            probe.renderer = value;
        } else if (key == "vendor") {
            probe.vendor = value;
        } else if (key == "missing") {
            probe.missing = value;
        }
    }
    if (!told) {
        probe = GlProbe{};
        probe.missing = "the OpenGL probe gave no answer";
    }
    return probe;
}

GlProbe ProbeOpenGlInChild(const QString& program)
{
    // Platforms without windows are told apart by name, with no context made.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return ProbeOpenGl();
    QProcess child;
    // The driver's own complaints still reach standard error, as they would in this process.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The platform this process runs on, which a -platform option may have chosen.
    child.start(program, {QStringLiteral("--probe-opengl"), QStringLiteral("-platform"), platform});
    GlProbe failed;
    if (!child.waitForStarted(kAnswerWithinMs)) {
        failed.missing = "the OpenGL probe could not start";
        return failed;
    }
    if (!child.waitForFinished(kAnswerWithinMs)) {
        child.kill();
        child.waitForFinished(1000);
        failed.missing = "the OpenGL probe did not answer";
        return failed;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        failed.missing = "the OpenGL probe failed";
        return failed;
    }
    return ParseGlProbeAnswer(child.readAllStandardOutput().toStdString());
}

int AnswerOpenGlProbe()
{
    const std::string answer = GlProbeAnswer(ProbeOpenGl());
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace lv
