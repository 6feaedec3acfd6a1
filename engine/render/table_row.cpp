/*
 * Places readings into the control table. Twips are rounded and range-checked, and a reading's
 * corner is moved into form coordinates and cut into a 100-twip column and band. Rows are numbered
 * from 1, so row 0's descriptor can hold the row count.
 */
#include "engine/render/table_row.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/base/number_text.h"
#include "formlet/error.h"

namespace formlet {

std::int32_t WholeTwips(double twips, const ControlReading& reading) {
    const double rounded = RoundHalfEven(twips);
    // Written as a negated range test so that NaN fails too and throws instead of being cast.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        throw Error("control " + reading.name + ": " + NumberText(twips) +
                    " twips do not fit the control table");
    }
    return static_cast<std::int32_t>(rounded);
}

Placement PlaceInForm(const ControlTable& table, const ControlReading& reading) {
    // A container reading adds the container's rounded corner. A reading with only a tag adds the
    // table's FrameLeft/FrameTop. Any other reading adds nothing.
    const bool inFrame = reading.inContainer || !reading.tag.empty();
    const double frameLeft = !inFrame              ? 0
                             : reading.inContainer ? WholeTwips(reading.containerLeft, reading)
                                                   : table.FrameLeft;
    const double frameTop = !inFrame              ? 0
                            : reading.inContainer ? WholeTwips(reading.containerTop, reading)
                                                  : table.FrameTop;
    Placement at;
    at.left = reading.left + frameLeft;
    at.top = reading.top + frameTop;
    // Example: left 250 in a container at 1000 gives left 1250 and column 12, while left -50 gives
    // column -1.
    at.col = std::floor(at.left / 100);
    at.band = std::floor(at.top / 100);
    at.cornerLeft = reading.inContainer ? at.left : reading.left;
    at.cornerTop = reading.inContainer ? at.top : reading.top;
    return at;
}

std::size_t NewRow(ControlTable& table, const ControlReading& reading) {
    // The table has 200 rows, and a form with more controls gets no page.
    if (table.ControlCount >= kControlTableRows) {
        throw Error("the control table is full: control " + reading.name + " would be row " +
                    std::to_string(kControlTableRows + 1));
    }
    return static_cast<std::size_t>(++table.ControlCount);
}

void MarkBandUsed(ControlTable& table, double band, const ControlReading& reading) {
    // The negated test also rejects NaN. Only bands 0 to kLastBand index BandUsed.
    if (!(band >= 0 && band <= kLastBand)) {
        throw Error("control " + reading.name + " lies in band " + NumberText(band) +
                    ", outside the bands 0 to " + std::to_string(kLastBand));
    }
    table.BandUsed[static_cast<std::size_t>(band)] = true;
}

void WriteRowCount(ControlTable& table) {
    char digits[12];
    table.CtlDesc[0].assign(digits,
                            std::to_chars(digits, digits + sizeof digits, table.ControlCount).ptr);
}

void WriteCaptionColumns(TableRow& row, ControlReading& reading) {
    // Two empty descriptor fields follow the name, which keeps later fields at their fixed
    // positions.
    row.Descriptor().Append("||");
    row.Content(Value(std::move(reading.caption)));
}

}  // namespace formlet
