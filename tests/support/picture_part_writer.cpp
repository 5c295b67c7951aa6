/*
 * Serialises picture records field by field, so the order of the calls is the byte layout itself.
 * PicturePartBytes puts the picture count first, then has WriteRecord append each record to the
 * same ByteWriter, with the format number deciding which optional groups a record holds.
 */
#include "support/picture_part_writer.h"

#include "support/data_file_writer.h"

namespace testsupport {
namespace {

template <size_t N>
void Int32s(ByteWriter& out, const std::array<int32_t, N>& values) {
    for (int32_t v : values) out.Int32(v);
}

void WriteRecord(ByteWriter& out, int format, const SavedPictureValues& p) {
    out.Int32(p.number).Int8(p.erasing).Int8(p.erased).Int16(p.anchor).Int8(p.isString).Int8(p.isShape);
    out.String16(p.text);
    out.Int32(p.x).Int32(p.y).Int32(p.divX).Int32(p.divY);
    out.Int32(p.pattern).Int32(p.opacity).Int32(p.blendMode).Int32(p.framesLeft).Int32(p.framesTotal);
    out.Int32(p.zoomX).Int32(p.zoomY).Int32(p.angle);
    Int32s(out, p.colors);
    // The thresholds add up rather than exclude each other: format 115 writes the groups of 105,
    // 107, 114 and 115, then the provenance values that every format has, and stops there.
    if (format >= 105) Int32s(out, p.effects);
    if (format >= 107) out.Int8(p.followsMap);
    if (format >= 114) {
        out.Int8(p.tiledFrame).Int8(p.freeTransform);
        Int32s(out, p.corners);
    }
    if (format >= 115) Int32s(out, p.blink);
    if (format >= 116) Int32s(out, p.pulseZoom);
    if (format >= 117) Int32s(out, p.animation);
    Int32s(out, p.provenance);
    if (format >= 118) Int32s(out, p.shape);
    if (format >= 129) {
        Int32s(out, p.pivot);
        Int32s(out, p.zoomFactor);
        Int32s(out, p.angleOffset);
        out.Int32(p.nearestSampling);
        Int32s(out, p.opacityOffset);
    }
    if (format >= 135) Int32s(out, p.movie);
    if (format >= 137) {
        // Each filter carries its own length, so filters may differ in size; with no filters a
        // count of 0 still precedes the tail.
        out.Int32(static_cast<int32_t>(p.filters.size()));
        for (const std::vector<int32_t>& filter : p.filters) {
            out.Int32(static_cast<int32_t>(filter.size()));
            for (int32_t v : filter) out.Int32(v);
        }
        Int32s(out, p.tail);
    }
}

}  // namespace

std::vector<uint8_t> PicturePartBytes(int format, const std::vector<SavedPictureValues>& pictures,
                                      std::optional<uint16_t> count) {
    ByteWriter out;
    out.Int16(count ? *count : static_cast<int>(pictures.size()));
    for (const SavedPictureValues& p : pictures) WriteRecord(out, format, p);
    return out.Data();
}

}  // namespace testsupport
