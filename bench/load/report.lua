-- Prints one line a summary reads after a wrk run: requests, seconds, the median and the
-- 99th percentile of the latency in microseconds, and the error counts wrk keeps (status
-- counts answers of 400 and above).
done = function(summary, latency, requests)
   local e = summary.errors
   io.write(string.format("RESULT %d %.3f %d %d %d %d %d %d %d\n",
      summary.requests, summary.duration / 1e6,
      latency:percentile(50), latency:percentile(99),
      e.connect, e.read, e.write, e.timeout, e.status))
end
