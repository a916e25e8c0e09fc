"""A source star of 0.05 Einstein radii crossing the lens: uniform-disk
magnification against the point-source value along a straight path."""
import math

import quorvine

RE, RSTAR = 1.0, 0.05          # Einstein radius and source radius, same unit
U0 = 0.02                      # impact parameter in Einstein radii: the lens crosses the disk

rho = RSTAR / RE
times = [i / 10 for i in range(-10, 11)]   # in units of the Einstein-radius crossing time
u = [math.hypot(U0, t * 0.2) for t in times]
l = [x / rho for x in u]                   # separations in source radii
disk = quorvine.witt_mao_magnification(l, RE, RSTAR)

print(f"{'t/tE':>6} {'u':>8} {'l':>8} {'point source':>14} {'uniform disk':>14}")
for t, ui, li, a in zip(times, u, l, disk):
    point = (ui * ui + 2) / (ui * math.sqrt(ui * ui + 4))
    print(f"{t:6.2f} {ui:8.4f} {li:8.3f} {point:14.6f} {a:14.6f}")
