/**
 * Nearest integer, halves toward positive infinity (16.5 → 17, −2.5 → −2). Math.round is exactly
 * that rule; unlike floor(x + 0.5) it stays right just below a half (0.49999999999999994 → 0).
 */
export function roundHalfUp(x: number): number {
  return Math.round(x);
}
