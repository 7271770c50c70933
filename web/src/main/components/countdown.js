// A countdown in whole seconds computed from its end time, so that a timer that
// fires late never stretches it.
import { computed, onBeforeUnmount, ref } from 'vue';

export function useCountdown(tickMs = 250) {
  const end = ref(0);
  const now = ref(Date.now());
  let timer = null;
  const secondsLeft = computed(() => Math.max(0, Math.ceil((end.value - now.value) / 1000)));
  function start(durationMs) {
    end.value = Date.now() + durationMs;
    now.value = Date.now();
    clearInterval(timer);
    timer = setInterval(() => {
      now.value = Date.now();
      if (now.value >= end.value) clearInterval(timer);
    }, tickMs);
  }
  function stop() {
    clearInterval(timer);
  }
  onBeforeUnmount(stop);
  return { secondsLeft, start, stop };
}
