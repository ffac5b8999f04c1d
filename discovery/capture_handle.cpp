#include "discovery/capture_handle.h"

#include "discovery/capture_library.h"

namespace lv {

namespace {

// Only the discovery ethertype passes the kernel's filter; everything else stays out of the
// capture buffer.
constexpr char kFilter[] = "ether proto 0x0909";

std::string ErrorOf(const CaptureLibrary& lib, pcap_t* pcap, int status)
{
    const char* detail = lib.getErr(pcap);
    return detail && *detail ? detail : lib.statusToStr(status);
}

struct SinkCall {
    const CaptureHandle::FrameSink* sink;
};

void OnFrame(u_char* user, const pcap_pkthdr* header, const u_char* bytes)
{
    // caplen is what was captured; a frame longer than the snapshot is cut there.
    const auto* call = reinterpret_cast<const SinkCall*>(user);
    (*call->sink)(std::span<const uint8_t>(bytes, header->caplen));
}

}  // namespace

std::unique_ptr<CaptureHandle> CaptureHandle::Open(const CaptureLibrary& lib, const std::string& device,
                                                   OpenFailure& failure, std::string& why)
{
    failure = OpenFailure::kOther;
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap = lib.create(device.c_str(), errbuf);
    if (!pcap) {
        why = errbuf;
        return nullptr;
    }
    auto fail = [&](std::string text) -> std::unique_ptr<CaptureHandle> {
        why = std::move(text);
        lib.close(pcap);
        return nullptr;
    };
    lib.setSnaplen(pcap, kSnapshotLength);
    lib.setPromisc(pcap, 1);
    // A reply is handed on as soon as it arrives, not when a buffer block fills or times out.
    lib.setImmediateMode(pcap, 1);
    const int activated = lib.activate(pcap);
    if (activated < 0) {
        if (activated == PCAP_ERROR_PERM_DENIED || activated == PCAP_ERROR_PROMISC_PERM_DENIED)
            failure = OpenFailure::kPermission;
        return fail(ErrorOf(lib, pcap, activated));
    }
    bpf_program program{};
    if (lib.compile(pcap, &program, kFilter, 1, PCAP_NETMASK_UNKNOWN) != 0)
        return fail(lib.getErr(pcap));
    const int filtered = lib.setFilter(pcap, &program);
    lib.freeCode(&program);
    if (filtered != 0)
        return fail(lib.getErr(pcap));
    // Our own probe would come back on the sending adapter; where the platform can, it stays out.
    if (lib.setDirection)
        lib.setDirection(pcap, PCAP_D_IN);
    if (lib.setNonblock(pcap, 1, errbuf) != 0)
        return fail(errbuf);
    const int fd = lib.selectableFd(pcap);
    if (fd < 0)
        return fail("the adapter has no descriptor to wait on");
    int pollTimeoutMs = -1;
    if (lib.requiredSelectTimeout) {
        if (const timeval* bound = lib.requiredSelectTimeout(pcap))
            pollTimeoutMs = static_cast<int>(bound->tv_sec * 1000 + (bound->tv_usec + 999) / 1000);
    }
    failure = OpenFailure::kNone;
    return std::unique_ptr<CaptureHandle>(new CaptureHandle(lib, pcap, fd, pollTimeoutMs));
}

CaptureHandle::CaptureHandle(const CaptureLibrary& lib, pcap_t* pcap, int fd, int pollTimeoutMs)
    : m_lib(lib), m_pcap(pcap), m_fd(fd), m_pollTimeoutMs(pollTimeoutMs)
{
}

CaptureHandle::~CaptureHandle() { m_lib.close(m_pcap); }

bool CaptureHandle::Send(std::span<const uint8_t> frame)
{
    std::lock_guard lock(m_pcapMutex);
    return m_lib.sendPacket(m_pcap, frame.data(), static_cast<int>(frame.size())) == 0;
}

int CaptureHandle::Dispatch(const FrameSink& sink, std::string& why)
{
    std::lock_guard lock(m_pcapMutex);
    SinkCall call{&sink};
    const int got = m_lib.dispatch(m_pcap, kDispatchBatch, OnFrame, reinterpret_cast<u_char*>(&call));
    if (got < 0)
        why = got == PCAP_ERROR ? m_lib.getErr(m_pcap) : m_lib.statusToStr(got);
    return got;
}

}  // namespace lv
