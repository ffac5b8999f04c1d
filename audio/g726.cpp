#include "audio/g726.h"

#include <bit>
#include <cstdlib>

// The algorithm is written as the chain of small blocks the G.726 coder is defined by (ADDA,
// ANTILOG, FMULT, MIX, ...). Their names stay in the comments so each step can be checked
// against the definition. Every value keeps the width the definition gives it; where the
// definition wraps modulo 2^16 the code does the same through int16_t.

namespace lv {
namespace {

// 32 kbit/s tables, indexed by the whole 4-bit code (bit 3 is the sign; codes 8-15 mirror
// 7-0). Log magnitude of the difference relative to the scale factor, 7 fraction bits.
constexpr int16_t kDqln[16] = {-2048, 4, 135, 213, 273, 323, 373, 425,
                               425, 373, 323, 273, 213, 135, 4, -2048};
// Scale factor multiplier, 4 fraction bits.
constexpr int16_t kWi[16] = {-12, 18, 41, 64, 112, 198, 355, 1122,
                             1122, 355, 198, 112, 64, 41, 18, -12};
// Transition weight for the speed control.
constexpr int16_t kFi[16] = {0, 0, 0, 1, 1, 1, 3, 7, 7, 3, 1, 1, 1, 0, 0, 0};

// Number of significant bits of a non-negative magnitude; the exponent of the float format.
int Exponent(int magnitude)
{
    return std::bit_width(static_cast<unsigned>(magnitude));
}

// FLOATA / FLOATB: a sign and a 15-bit magnitude to the 11-bit floating format.
int16_t ToFloat(bool negative, int magnitude)
{
    const int exponent = Exponent(magnitude);
    const int mantissa = magnitude == 0 ? 32 : (magnitude << 6) >> exponent;
    return static_cast<int16_t>((negative ? 1 << 10 : 0) | (exponent << 6) | mantissa);
}

// FMULT: predictor coefficient (16-bit two's complement) times a value in the floating
// format. The product is formed in floating point with a 6 x 6 bit mantissa product, which is
// why it cannot be replaced by a plain multiplication.
int Fmult(int16_t coefficient, int16_t value)
{
    const int an = coefficient >> 2;   // 14 bits
    const bool anNegative = an < 0;
    const int anMagnitude = anNegative ? (-an) & 8191 : an;
    const int anExponent = Exponent(anMagnitude);
    const int anMantissa = anMagnitude == 0 ? 32 : (anMagnitude << 6) >> anExponent;

    const bool srNegative = (value >> 10) & 1;
    const int srExponent = (value >> 6) & 15;
    const int srMantissa = value & 63;

    const int exponent = anExponent + srExponent;
    const int mantissa = (anMantissa * srMantissa + 48) >> 4;
    const int magnitude = exponent <= 26 ? (mantissa << 7) >> (26 - exponent)
                                         : ((mantissa << 7) << (exponent - 26)) & 32767;
    return anNegative != srNegative ? -magnitude : magnitude;
}

// LIMA + MIX: the quantiser scale factor from the fast and slow factors. The weighted
// difference is formed as sign and magnitude, so the product truncates toward zero.
int ScaleFactor(const G726State& s)
{
    const int al = s.ap >= 256 ? 64 : s.ap >> 2;
    const int slow = s.yl >> 6;
    const int difference = s.yu - slow;
    const int product = (std::abs(difference) * al) >> 6;
    return (slow + (difference < 0 ? -product : product)) & 8191;
}

// ADDA + ANTILOG: the magnitude of the quantised difference.
int DifferenceMagnitude(int code, int y)
{
    const int dql = kDqln[code] + (y >> 2);
    if (dql < 0)
        return 0;
    const int exponent = (dql >> 7) & 15;
    const int mantissa = 128 + (dql & 127);
    return (mantissa << 7) >> (14 - exponent);
}

int Clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

}  // namespace

int16_t G726DecodeSignal(G726State& s, int code)
{
    const int i = code & 0x0F;
    const bool dqNegative = (i & 8) != 0;

    // FMULT + ACCUM: signal estimate from six zeros and two poles, summed modulo 2^16.
    int zeros = 0;
    for (int n = 0; n < 6; ++n)
        zeros += Fmult(s.b[n], s.dq[n]);
    const int16_t sezi = static_cast<int16_t>(zeros);
    const int16_t sei = static_cast<int16_t>(sezi + Fmult(s.a[0], s.sr[0]) + Fmult(s.a[1], s.sr[1]));
    const int sez = sezi >> 1;
    const int se = sei >> 1;

    const int y = ScaleFactor(s);

    // RECONST + ADDA + ANTILOG, then ADDB and ADDC in 16-bit two's complement.
    const int dqMagnitude = DifferenceMagnitude(i, y);
    const int dq = dqNegative ? -dqMagnitude : dqMagnitude;
    const int16_t sr = static_cast<int16_t>(se + dq);
    const int16_t dqsez = static_cast<int16_t>(dq + sez);
    const int pk0 = dqsez < 0 ? 1 : 0;
    const bool sigpk = dqsez == 0;

    // TRANS: a large difference while a tone is detected means a transition (modem data);
    // the predictor then starts afresh. Uses the old slow scale factor.
    const int ylint = s.yl >> 15;
    const int ylfrac = (s.yl >> 10) & 31;
    const int thr1 = (32 + ylfrac) << ylint;
    const int thr2 = ylint > 9 ? 31 << 10 : thr1;
    const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
    const bool tr = s.td != 0 && dqMagnitude > dqthr;

    // FUNCTW + FILTD + LIMB: fast scale factor; FILTE: slow scale factor follows it.
    const int yut = y + ((kWi[i] * 32 - y) >> 5);
    const int yu = Clamp(yut, 544, 5120);
    const int32_t yl = s.yl + yu + ((-s.yl) >> 6);

    // UPA2 + LIMC: second pole.
    const int pks1 = pk0 ^ s.pk[0];
    const int pks2 = pk0 ^ s.pk[1];
    int a2t = s.a[1] - (s.a[1] >> 7);
    if (!sigpk) {
        const int fa1 = Clamp(s.a[0], -8191, 8191) * 4;
        const int fa = pks1 ? fa1 : -fa1;
        a2t += ((pks2 ? -16384 : 16384) + fa) >> 7;
    }
    const int a2p = Clamp(static_cast<int16_t>(a2t), -12288, 12288);

    // UPA1 + LIMD: first pole, bounded by the new second pole for stability.
    int a1t = s.a[0] - (s.a[0] >> 8);
    if (!sigpk)
        a1t += pks1 ? -192 : 192;
    const int a1ul = 15360 - a2p;
    const int a1p = Clamp(static_cast<int16_t>(a1t), -a1ul, a1ul);

    // UPB: zeros, sign correlation of this difference with each of the last six.
    int16_t bp[6];
    for (int n = 0; n < 6; ++n) {
        int bt = s.b[n] - (s.b[n] >> 8);
        if (dqMagnitude != 0) {
            const bool older = ((s.dq[n] >> 10) & 1) != 0;
            bt += dqNegative == older ? 128 : -128;
        }
        bp[n] = static_cast<int16_t>(bt);
    }

    // TONE + TRIGB: a strongly negative second pole means a tone; a transition resets all.
    const bool tdp = a2p < -11776;
    if (tr) {
        s.a[0] = s.a[1] = 0;
        for (int16_t& b : s.b)
            b = 0;
    } else {
        s.a[0] = static_cast<int16_t>(a1p);
        s.a[1] = static_cast<int16_t>(a2p);
        for (int n = 0; n < 6; ++n)
            s.b[n] = bp[n];
    }
    s.td = !tr && tdp ? 1 : 0;

    // FILTA + FILTB + SUBTC + FILTC + TRIGA: how fast the scale factor may move.
    const int fi = kFi[i];
    const int dms = s.dms + (((fi << 9) - s.dms) >> 5);
    const int dml = s.dml + (((fi << 11) - s.dml) >> 7);
    // s.td is already this step's tone decision, as the speed control wants it.
    const bool ax = y < 1536 || s.td != 0 || std::abs((dms << 2) - dml) >= (dml >> 3);
    const int app = s.ap + (((ax ? 512 : 0) - s.ap) >> 4);
    s.ap = static_cast<int16_t>(tr ? 256 : app);
    s.dms = static_cast<int16_t>(dms);
    s.dml = static_cast<int16_t>(dml);
    s.yu = static_cast<int16_t>(yu);
    s.yl = yl;

    // DELAY: FLOATA and FLOATB shift in the newest difference and signal.
    for (int n = 5; n > 0; --n)
        s.dq[n] = s.dq[n - 1];
    s.dq[0] = ToFloat(dqNegative, dqMagnitude);
    s.sr[1] = s.sr[0];
    s.sr[0] = ToFloat(sr < 0, sr < 0 ? (-sr) & 32767 : sr);
    s.pk[1] = s.pk[0];
    s.pk[0] = static_cast<int16_t>(pk0);

    return sr;
}

int16_t G726Sample(int16_t sr)
{
    return static_cast<int16_t>(Clamp(sr, -8192, 8191) * 4);
}

}  // namespace lv
