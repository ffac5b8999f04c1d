#include "video/picture_saver.h"

#include "video/png_file.h"

namespace lv {

PictureSaver::PictureSaver(Dispatcher& owner) : m_owner(owner) {}

PictureSaver::~PictureSaver()
{
    if (!m_jobs)
        return;
    // The encoder does not look at a stop token; what was asked for is written.
    m_jobs->waitIdle();
    m_jobs->stop();
}

void PictureSaver::Save(VideoPicture picture, std::string path, Done done)
{
    if (!m_jobs)
        m_jobs = std::make_unique<JobRunner>(m_owner);
    m_jobs->run<std::string>(
        [picture = std::move(picture), path = std::move(path)](JobContext&) { return WritePng(path, picture); },
        [done = std::move(done)](std::string why) {
            if (done)
                done(why);
        });
}

bool PictureSaver::busy() const { return m_jobs && m_jobs->busy(); }

}  // namespace lv
