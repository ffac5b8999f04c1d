#pragma once
// The OpenGL probe of --video=auto, run in a child process of the program. Making an OpenGL
// context loads the driver for the rest of a process's life: on a machine without a GPU that is
// Mesa's software rasterizer with LLVM, some 50 MiB resident and a thread per core, for a
// program that then shows its video in the software view anyway. A child of our own
// (`lumivane --probe-opengl`) asks the window system instead and tells what it found.

#include <QString>

#include "ui/video/video_choice.h"

namespace lv {

// Runs `program --probe-opengl` with this process's environment and reads its answer. A child
// that does not answer within 10 s, or fails, makes OpenGL "not available" with the reason.
GlProbe ProbeOpenGlInChild(const QString& program);

// The child's side: probes in this process (ProbeOpenGl) and writes the answer to standard
// output. Needs the application object. Returns the exit status, 0.
int AnswerOpenGlProbe();

// The answer's text and back; an answer that cannot be read is "not available".
std::string GlProbeAnswer(const GlProbe& probe);
GlProbe ParseGlProbeAnswer(const std::string& answer);

}  // namespace lv
