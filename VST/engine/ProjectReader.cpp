/*
 * Steps through a project file record by record, advancing position_. Open reads the header and,
 * unless the file holds a single instrument, the library information. NextInstrument and NextZone
 * then decode each instrument and its zones into the job. A short read sets broken_, which stops
 * both steppers for good, and IsWhole runs the same walk to judge the file.
 */
#include "ProjectReader.h"

#include <algorithm>
#include <memory>

bool KProjectReader::Open(KSharedStream& stream, KFileJob& job, bool anyVersion) {
    stream_ = &stream;
    job_ = &job;
    fileSize_ = stream.Size();
    broken_ = false;
    zonesLeft_ = 0;
    uint8_t head[KFileHeader::kSize];
    if (stream.ReadAt(0, head, sizeof head) != static_cast<int64_t>(sizeof head)) return false;
    job.header = KFileHeader();
    DecodeHeader(head, job.header);
    // With anyVersion the header's version is ignored and the records are read in the current
    // layout.
    version_ = anyVersion ? kFileVersion : job.header.version;
    if (version_ != kFileVersion && version_ != kConverterFileVersion) return false;
    single_ = job.header.singleInstrument > 0;
    embedded_ = job.header.samplesEmbedded != 0;
    position_ = KFileHeader::kSize;

    // A single-instrument file has no library information and exactly one instrument.
    instrumentsLeft_ = 1;
    job.info = KLibraryInfo();
    if (!single_) {
        std::vector<uint8_t> bytes(KLibraryInfo::kSize);
        if (stream.ReadAt(position_, bytes.data(), KLibraryInfo::kSize) != static_cast<int64_t>(KLibraryInfo::kSize))
            return false;
        position_ += KLibraryInfo::kSize;
        DecodeInfo(bytes.data(), job.info);
        // A negative count walks as none, and IsWhole checks the raw count itself.
        instrumentsLeft_ = std::max(0, job.info.instrumentCount);
    }
    instrumentBytes_.resize(InstrumentRecordSize(version_));
    zoneBytes_.resize(ZoneRecordSize(version_));
    return true;
}

bool KProjectReader::NextInstrument() {
    // The zones of the instrument before are read past first.
    int64_t skipped;
    // Drains the current instrument's remaining zones so that position_ lands on the next
    // instrument record.
    while (NextZone(skipped)) {
    }
    if (broken_ || instrumentsLeft_ <= 0) return false;
    const int64_t size = static_cast<int64_t>(instrumentBytes_.size());
    if (stream_->ReadAt(position_, instrumentBytes_.data(), size) != size) {
        broken_ = true;
        return false;
    }
    position_ += size;
    --instrumentsLeft_;
    job_->instrument = KInstrumentRecord();
    DecodeInstrument(instrumentBytes_.data(), job_->instrument, version_);
    zonesLeft_ = std::max(0, job_->instrument.zoneCount);
    return true;
}

bool KProjectReader::NextZone(int64_t& recordEnd) {
    if (broken_ || zonesLeft_ <= 0) return false;
    const int64_t size = static_cast<int64_t>(zoneBytes_.size());
    if (stream_->ReadAt(position_, zoneBytes_.data(), size) != size) {
        broken_ = true;
        return false;
    }
    position_ += size;
    --zonesLeft_;
    job_->zone = KZoneRecord();
    DecodeZone(zoneBytes_.data(), job_->zone, version_);
    recordEnd = position_;
    if (embedded_) {
        const int64_t bytes = job_->zone.embeddedSize;
        // Written as a subtraction so that a huge size cannot overflow: with fileSize_ 1000 and
        // position_ 900, a size of 200 is refused.
        if (bytes < 0 || bytes > fileSize_ - position_) {
            broken_ = true;
            return false;
        }
        position_ += bytes;
    }
    return true;
}

std::vector<uint8_t> KProjectReader::ZoneRecordBytes() const {
    // A current-version record is handed back as it was read, and a converter-version one is
    // encoded anew from the decoded job_->zone.
    if (version_ == kFileVersion) return zoneBytes_;
    std::vector<uint8_t> bytes(KZoneRecord::kSize);
    EncodeZone(job_->zone, bytes.data());
    return bytes;
}

bool KProjectReader::IsWhole(KSharedStream& stream) {
    auto job = std::make_unique<KFileJob>();
    KProjectReader reader;
    if (!reader.Open(stream, *job, false)) return false;
    if (!reader.single_ && job->info.instrumentCount < 0) return false;
    while (reader.NextInstrument()) {
        if (job->instrument.zoneCount < 0) return false;
        int64_t recordEnd;
        while (reader.NextZone(recordEnd)) {
        }
        if (reader.broken_) return false;
    }
    // Bytes left after the last record count as damage, just as records cut short do.
    return !reader.broken_ && reader.instrumentsLeft_ == 0 && reader.position_ == reader.fileSize_;
}
