// The floating-point rule around guarded BLAS calls.
//
// zfpguardenter masks every exception, clears the status flags, and sets
// round-to-nearest with flush-to-zero and denormals-are-zero off.
// zfpguardleave reports the first flagged of overflow, divide-by-zero and
// invalid operation (at most one) through zfpreport, then leaves every exception
// masked with the status flags, rounding and FTZ/DAZ bits as the call left
// them. Exceptions stay masked throughout: a trap could not be resumed here, so
// the computation goes on with the IEEE result and the host is told instead.
#pragma once
#include <cstdint>

void zfpguardenter();
void zfpguardleave();

// The one place a floating-point condition goes to the host (a HostFpCode).
// Dropped when no host is bound.
void zfpreport(uint32_t code);
