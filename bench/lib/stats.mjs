// Figures shared by the benchmarks: medians, percentiles and the `name: value unit` line.
export const percentile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  if (!s.length) return NaN;
  const at = (s.length - 1) * p;
  const lo = Math.floor(at);
  return s[lo] + (s[Math.min(lo + 1, s.length - 1)] - s[lo]) * (at - lo);
};
export const median = (xs) => percentile(xs, 0.5);
export const print = (name, value, unit) => console.log(`${name}: ${value.toFixed(1)} ${unit}`);
