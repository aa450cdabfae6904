#pragma once

#include <QByteArray>
#include <QString>

#include "plattform/Dateinamen.h"

#include <taglib/tbytevector.h>
#include <taglib/tiostream.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace lesen {

// A read-only stream over the file for TagLib. The position is kept here, so a seek costs no system
// call, and the start of the file, where the type tests, the tags and the first audio frames lie, is
// read once into memory: a typical file is read with two or three calls instead of dozens of seeks
// and small reads. It opens only regular files, without blocking: a pipe is turned down at once.
class LeseStrom final : public TagLib::IOStream
{
public:
    explicit LeseStrom(const QString& pfad)
        : m_name(Dateinamen::bytes(pfad))
    {
        m_fd = ::open(m_name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0
            || st.st_size > std::numeric_limits<long>::max()) {
            schliesse();
            return;
        }
        m_laenge = long(st.st_size);
        m_anfang = lese(0, std::min(m_laenge, anfangGroesse));
    }
    ~LeseStrom() override { schliesse(); }

    TagLib::FileName name() const override { return m_name.constData(); }
    bool isOpen() const override { return m_fd >= 0; }
    bool readOnly() const override { return true; }
    long length() override { return m_laenge; }
    long tell() const override { return m_pos; }

    void seek(long offset, Position von = Beginning) override
    {
        // A target before the start or beyond what a long holds leaves the position where it is, as
        // with fseek: jumping to the start instead would make a parser that follows a broken size go
        // round for ever.
        const long basis = von == Beginning ? 0 : von == Current ? m_pos : m_laenge;
        long ziel = 0;
        if (__builtin_add_overflow(basis, offset, &ziel) || ziel < 0)
            return;
        m_pos = ziel;
    }

    TagLib::ByteVector readBlock(unsigned long laenge) override
    {
        if (m_fd < 0 || m_pos >= m_laenge)
            return {};
        // Never more than the file still holds, whatever a broken header asks for.
        const long n = long(std::min({laenge, static_cast<unsigned long>(m_laenge - m_pos),
                                      static_cast<unsigned long>(std::numeric_limits<unsigned int>::max())}));
        TagLib::ByteVector block = m_pos + n <= long(m_anfang.size())
                                       ? m_anfang.mid(static_cast<unsigned int>(m_pos), static_cast<unsigned int>(n))
                                       : lese(m_pos, n);
        m_pos += long(block.size());
        return block;
    }

    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    void truncate(long) override {}

private:
    static constexpr long anfangGroesse = 64 * 1024;

    TagLib::ByteVector lese(long ab, long n) const
    {
        TagLib::ByteVector puffer(static_cast<unsigned int>(n), 0);
        long gelesen = 0;
        while (gelesen < n) {
            const ssize_t r = ::pread(m_fd, puffer.data() + gelesen, size_t(n - gelesen), off_t(ab + gelesen));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            gelesen += long(r);
        }
        puffer.resize(static_cast<unsigned int>(gelesen));
        return puffer;
    }

    void schliesse()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    QByteArray m_name;
    int m_fd = -1;
    long m_laenge = 0;
    long m_pos = 0;
    TagLib::ByteVector m_anfang;
};

} // namespace lesen
