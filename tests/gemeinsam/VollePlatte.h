#pragma once

// A full disk for the process: while an object lives, every file write of this process stops after
// `bytes` bytes of a file and then fails (the kernel's file size limit, EFBIG), as writes on a full
// file system stop with ENOSPC. No root and no mount are needed.

#include <sys/resource.h>

#include <csignal>

class VollePlatte
{
public:
    explicit VollePlatte(rlim_t bytes = 0)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_vorher);
        m_signal = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        rlimit grenze = m_vorher;
        grenze.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &grenze);
    }
    ~VollePlatte()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_vorher);
        std::signal(SIGXFSZ, m_signal);
    }
    VollePlatte(const VollePlatte&) = delete;
    VollePlatte& operator=(const VollePlatte&) = delete;

private:
    rlimit m_vorher = {};
    void (*m_signal)(int) = nullptr;
};
