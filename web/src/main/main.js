document.getElementById('app').textContent = 'TallyRig';
