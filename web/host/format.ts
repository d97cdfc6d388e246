// Numbers the host shows, grouped the way the player's locale writes them (12,345 in English).
const grouping = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });

export function groupDigits(n: number): string {
  return grouping.format(n);
}
