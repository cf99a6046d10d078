// The options of an open SANE device as numbers, strings and ranges.
#pragma once

#include "imaging/scan/sane_scanner.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <sane/sane.h>
#include <vector>

namespace imaging::sane {

// The options of an open device, looked up by name each time (a set may reload them).
class Options {
public:
    // Both bounds are in the option's own unit, with fixed-point words already turned into
    // doubles; prepare divides by perInch to get inches.
    struct Range {
        double min = 0;
        double max = 0;
    };

    explicit Options(SANE_Handle h) : h_(h) {}

    // Gives an index from 1 up, or -1 when the name is absent or the count can't be read. Callers
    // test for i > 0.
    int find(const char* name) const
    {
        // Option 0 holds the number of options, itself included, so the named ones run from 1 to
        // count - 1.
        SANE_Int count = 0;
        const SANE_Option_Descriptor* d0 = sane_get_option_descriptor(h_, 0);
        if (!d0 || sane_control_option(h_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
        for (int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(h_, i);
            if (d && d->name && std::strcmp(d->name, name) == 0) return i;
        }
        return -1;
    }

    // An index of 0 or -1 gives null, so a failed find can be passed straight on: the methods here
    // then answer false, none, an empty list or the value unchanged.
    const SANE_Option_Descriptor* desc(int i) const { return i > 0 ? sane_get_option_descriptor(h_, i) : nullptr; }

    // An option can exist and still be inactive under the current value of another one, so both
    // capabilities are asked for at the moment of use.
    bool settable(int i) const
    {
        const auto* d = desc(i);
        return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
    }

    // A number option (int or fixed, one value) as a double; none when it is not one.
    std::optional<double> get(int i) const
    {
        const auto* d = desc(i);
        if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size < SANE_Int(sizeof(SANE_Word)))
            return std::nullopt;
        // The backend writes the whole option, not just its first word, so the buffer covers
        // d->size bytes. A size of 4 gives 4 / 4 + 1 = 2 words.
        std::vector<SANE_Word> buf(size_t(d->size) / sizeof(SANE_Word) + 1);
        if (sane_control_option(h_, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
            return std::nullopt;
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(buf[0]) : double(buf[0]);
    }

    bool set(int i, double v) const
    {
        const auto* d = desc(i);
        if (!settable(i) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED)) return false;
        // An option of several words, size 8 for instance, gets the same value in each of its 2
        // words; there is at least one word whatever the size says.
        std::vector<SANE_Word> buf(size_t(std::max<SANE_Int>(d->size, sizeof(SANE_Word))) / sizeof(SANE_Word));
        const SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_Word(SANE_FIX(v)) : SANE_Word(std::lround(v));
        std::fill(buf.begin(), buf.end(), w);
        // No info flags are asked for, so a value the backend rounded goes unreported here;
        // prepare reads resolution and area back with get.
        return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
    }

    // Overrides come as text for an option of whatever type, so the text is converted by the type
    // the device declares. Button and group options are refused.
    bool setString(int i, const QString& value) const
    {
        const auto* d = desc(i);
        if (!settable(i)) return false;
        switch (d->type) {
        case SANE_TYPE_STRING: {
            QByteArray b = value.toUtf8();
            // The buffer is as large as the option's declared size or the text with its
            // terminator, whichever is more; the zero fill supplies the terminating null.
            std::vector<char> buf(size_t(std::max<SANE_Int>(d->size, SANE_Int(b.size()) + 1)), 0);
            std::memcpy(buf.data(), b.constData(), size_t(b.size()));
            return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
        }
        case SANE_TYPE_BOOL: {
            // These three spellings switch the option on; other text switches it off and is not
            // refused.
            SANE_Bool v = (value == u"true" || value == u"1" || value == u"yes") ? SANE_TRUE : SANE_FALSE;
            return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, &v, nullptr) == SANE_STATUS_GOOD;
        }
        case SANE_TYPE_INT:
        case SANE_TYPE_FIXED: {
            bool ok = false;
            const double v = value.toDouble(&ok);
            return ok && set(i, v);
        }
        default: return false;
        }
    }

    // The list ends at a null pointer. It is empty for a missing option or one without a string
    // list, and the name choosers then find nothing to set.
    QStringList strings(int i) const
    {
        QStringList out;
        const auto* d = desc(i);
        if (d && d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            for (const SANE_String_Const* p = d->constraint.string_list; p && *p; ++p) out << QString::fromUtf8(*p);
        return out;
    }

    // The range of a number option; none when it has none.
    std::optional<Range> range(int i) const
    {
        const auto* d = desc(i);
        if (!d) return std::nullopt;
        auto val = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range)
            return Range{val(d->constraint.range->min), val(d->constraint.range->max)};
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list &&
            d->constraint.word_list[0] > 0) {
            // Word 0 is the length and the values follow in no assumed order, so the list is
            // searched whole: {3, 600, 150, 300} gives 150 to 600.
            const SANE_Word* wl = d->constraint.word_list;
            Range r{val(wl[1]), val(wl[1])};
            for (int k = 1; k <= wl[0]; ++k) {
                r.min = std::min(r.min, val(wl[k]));
                r.max = std::max(r.max, val(wl[k]));
            }
            return r;
        }
        return std::nullopt;
    }

    // The value the option offers nearest to v.
    double snap(int i, double v) const
    {
        // Without a constraint v comes back as it is, so the test snap(depthOpt, 8) == 8 in
        // prepare also holds for a depth option that states no limits.
        const auto* d = desc(i);
        if (!d) return v;
        auto val = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            const SANE_Range* r = d->constraint.range;
            return SnapToRange(v, val(r->min), val(r->max), val(r->quant));
        }
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
            std::vector<double> list;
            for (int k = 1; k <= d->constraint.word_list[0]; ++k) list.push_back(val(d->constraint.word_list[k]));
            const double s = SnapToList(v, list);
            // SnapToList answers 0 when the list has no positive value; v is then kept instead of
            // setting 0.
            return s > 0 ? s : v;
        }
        return v;
    }

    SANE_Handle handle() const { return h_; }

    // Tells lengths in pixels from those in millimetres, which perInch needs for converting the
    // scan area.
    SANE_Unit unit(int i) const
    {
        const auto* d = desc(i);
        return d ? d->unit : SANE_UNIT_NONE;
    }

private:
    // Borrowed from the session: nothing here closes it, so an Options must not be used once the
    // device is closed.
    SANE_Handle h_;
};

}  // namespace imaging::sane
