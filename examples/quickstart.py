"""A source star of 0.05 Einstein radii crossing the lens: uniform-disk
magnification against the point-source value along a straight path, at times
t from the closest approach in units of the Einstein time tE (the time the lens
takes to cross one Einstein radius)."""
import math

import quorvine

RE, RSTAR = 1.0, 0.05          # Einstein radius and source radius, same unit
U0 = 0.02                      # impact parameter in Einstein radii: the lens crosses the disk

rho = RSTAR / RE
# Far from the peak, then through the source (|t/tE| < 0.046 here) in finer steps.
times = [-1.0, -0.5, -0.2, -0.1, -0.08, -0.06, -0.04, -0.02, 0.0,
         0.02, 0.04, 0.06, 0.08, 0.1, 0.2, 0.5, 1.0]
u = [math.hypot(U0, t) for t in times]     # lens-source separation in Einstein radii
l = [x / rho for x in u]                   # the same in source radii
disk = quorvine.witt_mao_magnification(l, RE, RSTAR)

print(f"{'t/tE':>6} {'u':>8} {'l':>8} {'point source':>14} {'uniform disk':>14}")
for t, ui, li, a in zip(times, u, l, disk):
    point = (ui * ui + 2) / (ui * math.sqrt(ui * ui + 4))
    print(f"{t:6.2f} {ui:8.4f} {li:8.3f} {point:14.6f} {a:14.6f}")
