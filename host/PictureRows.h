// Pictures read a run of one row at a time. getPixel stays what the host and other modules call,
// and stays the reference: a row holds exactly the bytes getPixel writes at each of its
// positions. Inside a module, and in a host built with the modules (zeph-render), a picture is read
// by rows: one virtual call per run instead of one per pixel, and loops over a run the compiler can
// keep in registers and vectorise (a copy for an opaque layer, a table gather for a resize).
//
// The row operations are a second base, found once per picture with a dynamic_cast, and not
// virtuals added to Picture: the host calls Picture's operations by their slot, and a picture of
// another module has no slot past the host's. A picture that is not a PictureRows is read by its
// getPixel at every position, through RowReader.
//
// The host's header, since a host reads pictures through it as the modules do; the modules'
// own helpers for rows are in framework/PictureRows.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/zeph.h"

namespace movfx {

class PictureRows {
public:
    // Writes the pixels (x, y) to (x + count − 1, y) into `rgba`, four bytes each (red, green,
    // blue, alpha): the bytes getPixel writes at each position through pointers into `rgba`,
    // and, like getPixel, leaves a byte it does not write as it was. x + count ≤ 2^32.
    virtual void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const = 0;

    // The pixels (columns[i], y) for i from 0 to count − 1, as readRow would give each. A
    // picture that holds its pixels in memory gathers them; the others read each position.
    virtual void readColumns(const uint32_t* columns, uint32_t count, uint32_t y,
                             uint8_t* rgba) const {
        for (uint32_t i = 0; i < count; ++i) {
            readRow(columns[i], y, 1, rgba + size_t{i} * 4);
        }
    }

    // True when readRow writes all four bytes of every pixel it is asked for, wherever the run
    // lies, so that a caller need not clear its buffer first. Asked once, when a reader of the
    // picture is built; a picture that cannot tell for all its life answers false.
    virtual bool fillsRows() const { return false; }

protected:
    ~PictureRows() = default;
};

// Any picture read by rows: through its own rows when it has them, through getPixel at every
// position otherwise. Built once per input picture, when the picture reading it is built.
class RowReader {
public:
    RowReader() = default;
    explicit RowReader(const Picture* picture)
        : picture_(picture),
          rows_(dynamic_cast<const PictureRows*>(picture)),
          fills_(rows_ != nullptr && rows_->fillsRows()) {}

    const Picture* picture() const { return picture_; }
    bool hasRows() const { return rows_ != nullptr; }
    // Every byte of a run read is written: the buffer needs no clearing first.
    bool fills() const { return fills_; }

    // readRow of the picture; nothing without a picture. x + count ≤ 2^32.
    void read(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
        if (rows_ != nullptr) {
            rows_->readRow(x, y, count, rgba);
        } else if (picture_ != nullptr) {
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t* p = rgba + size_t{i} * 4;
                picture_->getPixel(x + i, y, p, p + 1, p + 2, p + 3);
            }
        }
    }

    // readColumns of the picture; getPixel at each column otherwise.
    void gather(const uint32_t* columns, uint32_t count, uint32_t y, uint8_t* rgba) const {
        if (rows_ != nullptr) {
            rows_->readColumns(columns, count, y, rgba);
        } else if (picture_ != nullptr) {
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t* p = rgba + size_t{i} * 4;
                picture_->getPixel(columns[i], y, p, p + 1, p + 2, p + 3);
            }
        }
    }

private:
    const Picture* picture_ = nullptr;
    const PictureRows* rows_ = nullptr;
    bool fills_ = false;
};

}  // namespace movfx
