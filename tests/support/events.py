"""The companion module's value for a row of the committed `events` table, each
reference function's arguments passed as quorvine_events takes them (shared by
tests/test_events.py and benchmarks/bench_events.py --accuracy)."""
import quorvine_events as qe


def evaluate(row):
    if row.function == "event_disk":
        u, rho, c = row.args
        return qe.magnification(u, rho, u_ld=c) if c else qe.magnification(u, rho)
    if row.function == "event_gamma":
        u, rho, gamma = row.args
        return qe.magnification(u, rho, gamma=gamma)
    if row.function == "event_point":
        return qe.point_source_magnification(*row.args)
    t, t0, u0, te, rho, gamma = row.args
    return qe.light_curve(t, t0, u0, te, rho, gamma=gamma)
