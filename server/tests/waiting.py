"""Waiting for a condition in the service's Python tests, never for a fixed time."""
import time


def wait_for(condition, what, timeout=60):
    """Polls `condition` until it answers something true and returns that; fails naming `what`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        got = condition()
        if got:
            return got
        time.sleep(0.05)
    raise AssertionError(f'timed out waiting for {what}')
